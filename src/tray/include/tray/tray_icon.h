#pragma once

#include "tray/tray_press.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QWidget>

class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// A request about a notification-area icon: the window that owns it and its id name the icon;
// the flags say whether it reports the mouse and which of the icon and tip are given.
struct NOTIFYICONDATA {
    // The size every request states; a request of another size is refused.
    static constexpr quint32 size = 88;

    quint32 cbSize = size;
    WId hWnd = 0;
    quint32 uID = 0;
    quint32 uFlags = 0;
    QIcon hIcon;
    // A field of 64 characters; the spaces that fill it are not part of the tip.
    QString szTip;
};

namespace nim {
inline constexpr int add = 0;
inline constexpr int remove = 2;
} // namespace nim

namespace nif {
inline constexpr quint32 message = 1;
inline constexpr quint32 icon = 2;
inline constexpr quint32 tip = 4;
} // namespace nif

// A notification-area icon that reports its presses to its owner. It lives in whichever
// kind of notification area the desktop has now: a StatusNotifierItem while a watcher is on
// the session bus, the X11 tray otherwise, moving over when a panel of the other kind starts.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Adds the icon `data` describes, or removes the one it names. Returns whether it did.
    bool notifyIcon(int message, const NOTIFYICONDATA& data);
    // The menu the owner opens on a press, for the panels that open an icon's menu themselves.
    // Choosing in theirs triggers the same actions.
    void setContextMenu(QMenu* menu);
    bool isShown() const;
    QString tip() const;

signals:
    // Only for an icon added with a callback message.
    void pressed(const TrayPress& press);

private:
    void place();
    void reportPress(const TrayPress& press);

    StatusNotifierItem* m_item;
    // Made only while no watcher is on the bus: the first one made decides for the whole run
    // which kind of tray Qt's own icon uses, and it must be the X11 kind.
    QSystemTrayIcon* m_icon = nullptr;
    QIcon m_picture;
    QString m_tip;
    bool m_shown = false;
    WId m_owner = 0;
    quint32 m_id = 0;
    bool m_reportsMouse = false;
};
