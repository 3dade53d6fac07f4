/*
 * Keeps one notification-area icon and decides which of two trays shows it. An add or remove
 * request changes the stored state, then place() applies that state to the StatusNotifierItem or
 * to Qt's X11 icon. The same step runs again when a watcher comes or goes, so the icon moves
 * without a new request. Presses from both trays meet in reportPress().
 */
#include "tray/tray_icon.h"

#include "status_notifier_item.h"

#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_item(new StatusNotifierItem(this)) {
    connect(m_item, &StatusNotifierItem::pressed, this, &TrayIcon::reportPress);
    connect(m_item, &StatusNotifierItem::hostPresentChanged, this, &TrayIcon::place);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::reportPress(const TrayPress& press) {
    if (m_reportsMouse)
        emit pressed(press);
}

void TrayIcon::place() {
    const bool asItem = m_item->hostPresent();
    // Offers or withdraws the item before the X11 icon is touched; with a watcher present, an X11
    // icon made earlier is only hidden and can be shown again.
    m_item->setShown(m_shown && asItem);
    if (asItem || !m_shown) {
        if (m_icon)
            m_icon->hide();
        return;
    }
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        // The tray host reports presses, not clicks, so the menu opens on the button going down.
        connect(m_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    using Button = TrayPress::Button;
                    using Kind = TrayPress::Kind;
                    switch (reason) {
                    case QSystemTrayIcon::Trigger:
                        reportPress({Button::Left, Kind::Press, {}});
                        break;
                    case QSystemTrayIcon::Context:
                        reportPress({Button::Right, Kind::Press, {}});
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        reportPress({Button::Left, Kind::DoubleClick, {}});
                        break;
                    default:
                        break;
                    }
                });
    }
    m_icon->setIcon(m_picture);
    m_icon->setToolTip(m_tip);
    m_icon->show();
}

bool TrayIcon::notifyIcon(int message, const NOTIFYICONDATA& data) {
    if (data.cbSize != NOTIFYICONDATA::size)
        return false;
    // The id outlives a removal, so m_shown has to be part of the match.
    const bool named = m_shown && data.hWnd == m_owner && data.uID == m_id;
    if (message == nim::remove) {
        if (!named)
            return false;
        m_shown = false;
        m_owner = 0;
        place();
        return true;
    }
    // One icon at a time: a second add is refused, even from the same owner with the same id.
    if (message != nim::add || m_shown)
        return false;
    m_owner = data.hWnd;
    m_id = data.uID;
    m_reportsMouse = data.uFlags & nif::message;
    if (data.uFlags & nif::icon)
        m_picture = data.hIcon;
    if (data.uFlags & nif::tip) {
        // "Mail" followed by 60 spaces becomes "Mail"; a field of spaces alone gives an empty tip.
        QString tip = data.szTip.left(64);
        while (tip.endsWith(QLatin1Char(' ')))
            tip.chop(1);
        m_tip = tip;
    }
    m_item->setIcon(m_picture);
    m_item->setToolTip(m_tip);
    // Set before place(), which reads it to choose between showing and hiding.
    m_shown = true;
    place();
    return true;
}

void TrayIcon::setContextMenu(QMenu* menu) {
    m_item->setMenu(menu);
}

bool TrayIcon::isShown() const {
    return m_shown;
}

QString TrayIcon::tip() const {
    return m_tip;
}
