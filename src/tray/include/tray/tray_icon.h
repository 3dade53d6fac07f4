#pragma once

#include "tray/tray_press.h"

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// A notification-area icon that reports its presses to its owner. It lives in whichever
// kind of notification area the desktop has now: a StatusNotifierItem while a watcher is on
// the session bus, the X11 tray otherwise, moving over when a panel of the other kind starts.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon with `picture` and `tip`, or shows them instead on the icon shown.
    void show(const QIcon& picture, const QString& tip);
    void hide();
    // The menu the owner opens on a press, for the panels that open an icon's menu themselves.
    // Choosing in theirs triggers the same actions.
    void setContextMenu(QMenu* menu);
    bool isShown() const;
    QString tip() const;

signals:
    void pressed(const TrayPress& press);

private:
    void place();

    StatusNotifierItem* m_item;
    // Made only while no watcher is on the bus: the first one made decides for the whole run
    // which kind of tray Qt's own icon uses, and it must be the X11 kind.
    QSystemTrayIcon* m_icon = nullptr;
    QIcon m_picture;
    QString m_tip;
    bool m_shown = false;
};
