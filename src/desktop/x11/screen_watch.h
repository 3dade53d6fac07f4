#pragma once

#include <QMetaObject>
#include <QObject>
#include <QRect>

#include <functional>

class QScreen;

// What the windows follow of the screens: the primary monitor changing (another output made
// primary, monitors that come or go), its size, and the part of it that panels leave free.
// The toolkit hears of the monitors from RandR's events; the root's watcher tells of the window
// manager's work area and of the other programs in the client list, which docks that keep no
// strut change alone. Nothing is asked while nothing changes, and a burst of reports (one
// RandR change brings several) makes a single call, once they are all in.
class ScreenWatch : public QObject {
public:
    // `workArea` is the primary monitor's free part as the windows see it.
    ScreenWatch(std::function<QRect()> workArea, std::function<void()> changed,
                QObject* parent = nullptr);

private:
    void followPrimary(QScreen* primary);
    void schedule();
    void check();

    std::function<QRect()> m_workAreaNow;
    std::function<void()> m_changed;
    QMetaObject::Connection m_geometry;
    QMetaObject::Connection m_available;
    bool m_pending = false;
    // What was last made known: the primary monitor and its free part.
    QRect m_monitor;
    QRect m_workArea;
};
