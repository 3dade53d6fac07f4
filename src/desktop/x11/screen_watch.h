#pragma once

#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <QObject>
#include <QRect>

#include <functional>
#include <vector>

class QScreen;

// What the windows follow of the screens: the primary monitor changing (another output made
// primary, monitors that come or go), its size, and the part of it that panels leave free.
// The toolkit hears of the monitors from RandR's events and of the window manager's work area
// from the root's properties; docks that keep no strut change only the client list, which is
// read when it changes. Nothing is asked while nothing changes, and a burst of reports (one
// RandR change brings several) makes a single call, once they are all in.
class ScreenWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit ScreenWatch(std::function<void()> changed, QObject* parent = nullptr);
    ~ScreenWatch() override;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void followPrimary(QScreen* primary);
    void listenToRoot();
    void schedule();
    void scheduleListCheck();
    void check();
    bool othersChanged();

    std::function<void()> m_changed;
    QMetaObject::Connection m_geometry;
    QMetaObject::Connection m_available;
    bool m_pending = false;
    bool m_listPending = false;
    quint32 m_root = 0;
    quint32 m_clientList = 0;
    quint32 m_workAreaAtom = 0;
    // What was last made known: the primary monitor and its free part, and the other
    // programs' windows in the client list.
    QRect m_monitor;
    QRect m_workArea;
    std::vector<quint32> m_others;
};
