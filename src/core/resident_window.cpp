#include "core/resident_window.h"

#include "app/program.h"
#include "bar/bar_window.h"
#include "desktop/shell.h"
#include "desktop/tray_icon.h"
#include "forms/screen.h"
#include "forms/twips.h"
#include "launcher/launcher_panel.h"
#include "panels/help_panel.h"

#include <QCursor>
#include <QMenu>

#include <cmath>

int trayMessageNumber(double x, double twipsPerPixelX) {
    const long perPixel = std::lround(twipsPerPixelX);
    if (perPixel == 0)
        return 0;
    return int(std::lround(x) / perPixel);
}

Form7::Form7(Program& program) : m_program(program), m_tray(new TrayIcon(this)) {
    setWindowTitle(QStringLiteral("Tenmado"));
    setTwipsGeometry(10320, 6330, 1035, 720);
    // The small face is drawn for the tray's size; scaling the large one down blurs it.
    QIcon face(QStringLiteral(":/art/face.png"));
    face.addFile(QStringLiteral(":/art/face16.png"));
    setWindowIcon(face);
    buildMenu();
    connect(m_tray, &TrayIcon::mouseMessage, this,
            [this](int message) { Form_MouseMove(0, 0, message * screen::twipsPerPixelX(), 0); });
}

Form7::~Form7() = default;

void Form7::load() {
    NOTIFYICONDATA data;
    data.cbSize = NOTIFYICONDATA::size;
    data.hWnd = winId();
    data.uID = 1;
    data.uFlags = nif::message | nif::icon | nif::tip;
    data.uCallbackMessage = traymsg::mouseMove;
    data.hIcon = windowIcon();
    data.szTip = QStringLiteral("Tenmado Ver1.5").leftJustified(64);
    m_program.TrayHwnd = data.hWnd;
    // Without a notification area the program runs on; the bar's face still ends it.
    m_tray->notifyIcon(nim::add, data);
    hide();
    m_program.form1().show();
}

void Form7::Form_MouseMove(int, int, double x, double) {
    switch (trayMessageNumber(x, screen::twipsPerPixelX())) {
    case traymsg::leftButtonDown:
    case traymsg::rightButtonDown:
        m_menu->popup(QCursor::pos());
        break;
    default:
        break;
    }
}

void Form7::removeTrayIcon(WId owner) {
    NOTIFYICONDATA data;
    data.cbSize = NOTIFYICONDATA::size;
    data.hWnd = owner;
    data.uID = 1;
    m_tray->notifyIcon(nim::remove, data);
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
    connect(m_end, &QAction::triggered, this, [this] { m_program.TrayEnd(); });
}

void Form7::setBarTopmost(bool topmost) {
    Form1& bar = m_program.form1();
    // The bar keeps its place and size; only its z-order class changes.
    const auto px = [](int t) { return int(std::lrint(t / double(twips::perPixel))); };
    const QRect geometry(0, px(bar.topTwips()), px(bar.widthTwips()), px(bar.heightTwips()));
    m_program.shell().setWindowPos(&bar, topmost, geometry);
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
    m_program.form5().toggle();
}

void Form7::TaskEYE_Click() {
    Form1& bar = m_program.form1();
    bar.toggleEyes();
    m_eyes->setChecked(bar.eyesShown());
    m_program.form2().hide();
    m_program.form5().hide();
}

void Form7::Task_HELP_Click() {
    m_program.showHelp();
}
