/*
 * Shows one icon in the system tray, driven by add and remove messages, and turns the toolkit's
 * activations into mouse messages. A successful add stores the owner and id that a later remove
 * must match, and decides whether presses are reported at all. The icon's visibility is the state
 * that tells whether one is added.
 */
#include "desktop/tray_icon.h"

#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_icon(new QSystemTrayIcon(this)) {
    // The tray host reports presses, not clicks, so the menu opens on the button going down.
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (!m_reportsMouse)
                    return;
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                    emit mouseMessage(traymsg::leftButtonDown);
                    break;
                case QSystemTrayIcon::Context:
                    emit mouseMessage(traymsg::rightButtonDown);
                    break;
                case QSystemTrayIcon::DoubleClick:
                    emit mouseMessage(traymsg::leftButtonDoubleClick);
                    break;
                default:
                    break;
                }
            });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::notifyIcon(int message, const NOTIFYICONDATA& data) {
    if (data.cbSize != NOTIFYICONDATA::size)
        return false;
    const bool named = m_icon->isVisible() && data.hWnd == m_owner && data.uID == m_id;
    if (message == nim::remove) {
        if (!named)
            return false;
        m_icon->hide();
        m_owner = 0;
        return true;
    }
    // A second add fails while an icon is shown, as does any message other than add and remove.
    if (message != nim::add || m_icon->isVisible())
        return false;
    m_owner = data.hWnd;
    m_id = data.uID;
    m_reportsMouse = data.uFlags & nif::message;
    // Fields without their flag are not read, so an icon or tip from an earlier add stays.
    if (data.uFlags & nif::icon)
        m_icon->setIcon(data.hIcon);
    if (data.uFlags & nif::tip) {
        // Cut before trimming, so spaces that the cut leaves at the end go too.
        QString tip = data.szTip.left(64);
        while (tip.endsWith(QLatin1Char(' ')))
            tip.chop(1);
        m_icon->setToolTip(tip);
    }
    m_icon->show();
    return true;
}

bool TrayIcon::isShown() const {
    return m_icon->isVisible();
}

QString TrayIcon::tip() const {
    return m_icon->toolTip();
}
