/*
 * Filters the toolkit's X events and turns some of them into Qt signals, leaving every event for
 * the toolkit to handle as well. A changed work area is told at once. A changed client list only
 * queues a reading, and a signal follows only if the other programs' windows differ from those
 * stored.
 */
#include "x11/root_watch.h"

#include "x11/x11.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

RootWatch* RootWatch::instance() {
    // The application owns the watch as its parent; the pointer turns null when the watch is
    // deleted with it, so it never dangles.
    static QPointer<RootWatch> watch;
    if (!watch && x11::connection() && QCoreApplication::instance())
        watch = new RootWatch;
    return watch;
}

RootWatch::RootWatch() : QObject(QCoreApplication::instance()) {
    xcb_connection_t* c = x11::connection();
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Others may listen to the root too: their events stay theirs.
    const auto asked = xcb_get_window_attributes(c, m_root);
    x11::internAtoms({"_NET_CLIENT_LIST", "_NET_WORKAREA"});
    m_clientList = x11::atom("_NET_CLIENT_LIST");
    m_workArea = x11::atom("_NET_WORKAREA");
    auto* reply = xcb_get_window_attributes_reply(c, asked, nullptr);
    // Setting a mask replaces everything this connection had selected on the root, so the bits
    // already there are carried over.
    const uint32_t mask = (reply ? reply->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    free(reply);
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    // Read after the selection above, so a change made later than this reading brings an event.
    m_others = x11::othersAmong(x11::read32(m_root, m_clientList, XCB_ATOM_WINDOW));
    QCoreApplication::instance()->installNativeEventFilter(this);
}

RootWatch::~RootWatch() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool RootWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; masking it lets those count like the
    // server's own.
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY:
        emit configured(static_cast<const xcb_configure_notify_event_t*>(message)->window);
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window == m_root && change->atom == m_workArea)
            emit workAreaChanged();
        else if (change->window == m_root && change->atom == m_clientList)
            readOthersLater();
        break;
    }
    default:
        break;
    }
    return false;
}

// A dock that keeps no strut changes no work area: only the client list tells it came or went.
void RootWatch::readOthersLater() {
    if (m_reading)
        return;
    m_reading = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the early return, so the next change can queue a reading again.
        m_reading = false;
        std::vector<uint32_t> others =
            x11::othersAmong(x11::read32(m_root, m_clientList, XCB_ATOM_WINDOW));
        if (others == m_others)
            return;
        m_others = std::move(others);
        emit othersChanged();
    });
}
