#pragma once

#include "notify_icon_data.h"

#include <QIcon>
#include <QString>
#include <QWidget>

class TrayIcon;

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
