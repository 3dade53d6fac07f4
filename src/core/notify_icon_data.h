#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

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
