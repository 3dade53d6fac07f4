#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class TrayIcon;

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

// The notification area as the resident window asks it about its icon: in records that name
// the icon by its owner and id, so only the window that added it can take it away.
class NotifyArea {
public:
    explicit NotifyArea(TrayIcon& icon) : m_icon(icon) {}

    // Adds the icon `data` describes, or removes the one it names. Returns whether it did.
    bool notifyIcon(int message, const NOTIFYICONDATA& data);
    // Whether the icon shown was added with a callback message, so that its presses count.
    bool reportsMouse() const { return m_shown && m_reportsMouse; }

private:
    TrayIcon& m_icon;
    bool m_shown = false;
    WId m_owner = 0;
    quint32 m_id = 0;
    bool m_reportsMouse = false;
    QIcon m_picture;
    QString m_tip;
};
