/*
 * Wraps Qt's tray icon and turns its activations into window mouse message numbers, sent out
 * through mouseMessage. The constructor connects the translation once; add and remove then show
 * and hide that same icon.
 */
#include "platform/tray_icon.h"

#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_icon(new QSystemTrayIcon(this)) {
    // The tray host reports presses, not clicks, so the menu opens on the button going down.
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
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
                // Other activations, such as a middle click, send no message.
                default:
                    break;
                }
            });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::add(const QIcon& icon, const QString& tip) {
    m_icon->setIcon(icon);
    m_icon->setToolTip(tip);
    // Shown last, because Qt warns when a tray icon is made visible before it has an icon.
    m_icon->show();
}

void TrayIcon::remove() {
    // Only hidden, so a later add can bring it back with its connection intact.
    m_icon->hide();
}

bool TrayIcon::isShown() const {
    return m_icon->isVisible();
}

QString TrayIcon::tip() const {
    return m_icon->toolTip();
}
