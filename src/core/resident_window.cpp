/*
 * Puts up a tray icon for a window that stays hidden, and turns presses on it, or key bindings,
 * into one menu whose items call the program's commands. The constructor builds the menu and
 * connects the presses; load then adds the icon and shows the bar. Presses count only while the
 * area says the icon reports the mouse, and reach the menu as mouse message numbers. m_byKeyboard
 * carries how an item was reached to its handler, where it decides whether the launcher takes the
 * focus.
 */
#include "core/resident_window.h"

#include "commands/commands.h"
#include "core/tray_message.h"
#include "forms/icon_pictures.h"
#include "forms/screen.h"
#include "notify_area.h"
#include "product/product.h"
#include "tray/tray_icon.h"

#include <QCursor>
#include <QMenu>

Form7::Form7(Commands& commands, WId& TrayHwnd)
    : m_commands(commands), TrayHwnd(TrayHwnd), m_tray(new TrayIcon(this)),
      m_area(std::make_unique<NotifyArea>(*m_tray)) {
    setName(QStringLiteral("Form7"));
    setWindowTitle(product::name());
    setTwipsGeometry(10320, 6330, 1035, 720);
    // The small face is drawn for the tray's size; scaling the large one down blurs it.
    setWindowIcon(
        IconPictures::icon({QStringLiteral(":/art/face.png"), QStringLiteral(":/art/face16.png")}));
    buildMenu();
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &TrayIcon::pressed, this, &Form7::trayPressed);
}

Form7::~Form7() = default;

void Form7::load() {
    NOTIFYICONDATA data;
    data.cbSize = NOTIFYICONDATA::size;
    // winId() creates the native window if there is none yet, so the icon has an owner although
    // the form is never shown.
    data.hWnd = winId();
    data.uID = 1;
    data.uFlags = nif::message | nif::icon | nif::tip;
    data.hIcon = windowIcon();
    data.szTip = (product::name() + QStringLiteral(" Ver") + product::version()).leftJustified(64);
    // Stored whether or not the add succeeds: with no icon shown, a removal by this owner is
    // simply refused.
    TrayHwnd = data.hWnd;
    // Without a notification area the program runs on; the bar's face still ends it.
    m_area->notifyIcon(nim::add, data);
    hide();
    m_commands.showBar();
}

void Form7::trayPressed(const TrayPress& press) {
    if (m_area->reportsMouse())
        trayMessage(trayMouseMessage(press), press.position);
}

void Form7::Form_MouseMove(int, int, double x, double) {
    // With 15 twips per pixel an x of 7695 is message 513, the left button; the empty point opens
    // the menu at the pointer.
    trayMessage(trayMessageNumber(x, screen::twipsPerPixelX()), {});
}

void Form7::trayMessage(int message, const QPoint& where) {
    switch (message) {
    // A double-click comes as 515 or 518 and ends in the default, opening nothing.
    case traymsg::leftButtonDown:
    case traymsg::rightButtonDown:
        m_byKeyboard = false;
        // On Wayland the program learns of the pointer only over its own windows.
        m_menu->popup(where.isNull() ? QCursor::pos() : where);
        break;
    default:
        break;
    }
}

void Form7::popupForKeyboard() {
    m_byKeyboard = true;
    m_menu->popup(QCursor::pos());
}

void Form7::chooseByKeyboard(QAction* item) {
    m_byKeyboard = true;
    // trigger() runs the item's handler before it returns, so the handler sees the flag and it can
    // be cleared right after.
    item->trigger();
    m_byKeyboard = false;
}

void Form7::removeTrayIcon(WId owner) {
    NOTIFYICONDATA data;
    data.cbSize = NOTIFYICONDATA::size;
    data.hWnd = owner;
    data.uID = 1;
    m_area->notifyIcon(nim::remove, data);
}

void Form7::buildMenu() {
    m_menu = new QMenu(QStringLiteral("常駐"), this);
    m_menu->setObjectName(QStringLiteral("Task_Tenmado"));
    QMenu* view = m_menu->addMenu(QStringLiteral("表示"));
    view->setObjectName(QStringLiteral("Task_hy"));
    auto item = [this](QMenu* menu, const char* name, const QString& caption, bool checkable,
                       void (Form7::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    m_mae = item(view, "Task_MAE", QStringLiteral("前面"), true, &Form7::Task_MAE_Click);
    m_nom = item(view, "Task_NOM", QStringLiteral("通常"), true, &Form7::Task_NOM_Click);
    m_launcher = item(m_menu, "Task_R", QStringLiteral("ランチャー"), false, &Form7::Task_R_Click);
    m_eyes = item(m_menu, "TaskEYE", QStringLiteral("目玉表示"), true, &Form7::TaskEYE_Click);
    m_help = item(m_menu, "Task_HELP", QStringLiteral("HELP"), false, &Form7::Task_HELP_Click);
    m_menu->addSeparator()->setObjectName(QStringLiteral("Nop"));
    m_end = m_menu->addAction(QStringLiteral("終了"));
    m_end->setObjectName(QStringLiteral("Task_END"));
    connect(m_end, &QAction::triggered, this, [this] { m_commands.TrayEnd(); });
    // The menu hides before its chosen item runs; the item must still see how it was reached.
    connect(
        m_menu, &QMenu::aboutToHide, this, [this] { m_byKeyboard = false; }, Qt::QueuedConnection);
}

void Form7::setBarTopmost(bool topmost) {
    m_commands.setBarTopmost(topmost);
    // A click flips a checkable item's own mark, so choosing the one already marked would clear
    // it; both are set outright. setChecked() does not emit triggered, so no handler runs again.
    m_mae->setChecked(topmost);
    m_nom->setChecked(!topmost);
}

void Form7::Task_MAE_Click() {
    setBarTopmost(true);
}

void Form7::Task_NOM_Click() {
    setBarTopmost(false);
}

void Form7::Task_R_Click() {
    m_commands.toggleLauncher();
    if (m_byKeyboard)
        m_commands.focusLauncher();
}

void Form7::TaskEYE_Click() {
    m_commands.toggleEyes();
    // The click has already flipped the mark; it is set again from whether the eyes are shown.
    m_eyes->setChecked(m_commands.eyesShown());
}

void Form7::Task_HELP_Click() {
    m_commands.showHelpWithLauncher();
}
