#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <vector>

// The one watcher of the root window for the program's X connection: it asks the server once
// for the root's property changes and tells of those the desktop's services follow, the work
// area and the other programs in the client list, and of windows the server moved or resized.
// The client list changes each time one of the program's own windows is mapped, in the same
// batch of events as that window's first exposure; read at once, it would hold back the
// window's first paint by a round trip, so it is read once the batch is handled.
class RootWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Made on first use, and kept as long as the application; null without an X connection.
    static RootWatch* instance();
    ~RootWatch() override;

    xcb_window_t root() const { return m_root; }
    // The other programs' windows in the client list, as last read.
    const std::vector<uint32_t>& others() const { return m_others; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

signals:
    void workAreaChanged();
    void othersChanged();
    void configured(xcb_window_t window);

private:
    RootWatch();
    void readOthersLater();

    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_workArea = XCB_ATOM_NONE;
    std::vector<uint32_t> m_others;
    bool m_reading = false;
};
