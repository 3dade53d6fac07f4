/*
 * Shows one tray icon by either of two ways: as the StatusNotifierItem while a watcher is on the
 * session bus, else through a QSystemTrayIcon made when first needed. show, hide and the item's
 * hostPresentChanged all lead to place(), which settles from m_shown and hostPresent which way is
 * used, so at most one icon is left showing. Presses of both ways leave through the same pressed
 * signal.
 */
#include "tray/tray_icon.h"

#include "status_notifier_item.h"

#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_item(new StatusNotifierItem(this)) {
    connect(m_item, &StatusNotifierItem::pressed, this, &TrayIcon::pressed);
    connect(m_item, &StatusNotifierItem::hostPresentChanged, this, &TrayIcon::place);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::place() {
    const bool asItem = m_item->hostPresent();
    // Once a watcher has gone, this call clears the item's own m_shown. So when one comes back it
    // is this call, reached through hostPresentChanged, that offers the item again.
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
                        emit pressed({Button::Left, Kind::Press, {}});
                        break;
                    case QSystemTrayIcon::Context:
                        emit pressed({Button::Right, Kind::Press, {}});
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        emit pressed({Button::Left, Kind::DoubleClick, {}});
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

void TrayIcon::show(const QIcon& picture, const QString& tip) {
    m_picture = picture;
    m_tip = tip;
    m_item->setIcon(m_picture);
    m_item->setToolTip(m_tip);
    m_shown = true;
    place();
}

void TrayIcon::hide() {
    m_shown = false;
    place();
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
