#include "x11/screen_watch.h"

#include "forms/screen.h"
#include "x11/x11.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

ScreenWatch::ScreenWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), m_changed(std::move(changed)) {
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* primary) {
        followPrimary(primary);
        schedule();
    });
    connect(qApp, &QGuiApplication::screenAdded, this, &ScreenWatch::schedule);
    connect(qApp, &QGuiApplication::screenRemoved, this, &ScreenWatch::schedule);
    followPrimary(QGuiApplication::primaryScreen());
    m_monitor = screen::geometry();
    m_workArea = screen::workArea();
    listenToRoot();
}

ScreenWatch::~ScreenWatch() {
    if (m_root)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Only the primary monitor carries the bar, so only its changes are followed.
void ScreenWatch::followPrimary(QScreen* primary) {
    disconnect(m_geometry);
    disconnect(m_available);
    if (!primary)
        return;
    m_geometry = connect(primary, &QScreen::geometryChanged, this, &ScreenWatch::schedule);
    m_available =
        connect(primary, &QScreen::availableGeometryChanged, this, &ScreenWatch::schedule);
}

void ScreenWatch::listenToRoot() {
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    x11::internAtoms({"_NET_CLIENT_LIST", "_NET_WORKAREA"});
    const auto asked = xcb_get_window_attributes(c, m_root);
    m_clientList = x11::atom("_NET_CLIENT_LIST");
    m_workAreaAtom = x11::atom("_NET_WORKAREA");
    auto* reply = xcb_get_window_attributes_reply(c, asked, nullptr);
    const uint32_t mask = (reply ? reply->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    free(reply);
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    m_others = x11::othersAmong(x11::read32(m_root, m_clientList, XCB_ATOM_WINDOW));
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool ScreenWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    if (change->window == m_root && change->atom == m_workAreaAtom)
        schedule();
    else if (change->window == m_root && change->atom == m_clientList)
        scheduleListCheck();
    return false;
}

// A dock that keeps no strut changes no work area: only the client list tells it came or went.
bool ScreenWatch::othersChanged() {
    std::vector<uint32_t> others =
        x11::othersAmong(x11::read32(m_root, m_clientList, XCB_ATOM_WINDOW));
    if (others == m_others)
        return false;
    m_others = std::move(others);
    return true;
}

// The client list changes each time one of the program's own windows is mapped, in the same
// batch of events as that window's first exposure; read at once, it would hold back the
// window's first paint by a round trip.
void ScreenWatch::scheduleListCheck() {
    if (m_listPending)
        return;
    m_listPending = true;
    QTimer::singleShot(0, this, [this] {
        m_listPending = false;
        if (othersChanged())
            schedule();
    });
}

void ScreenWatch::schedule() {
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, &ScreenWatch::check);
}

void ScreenWatch::check() {
    m_pending = false;
    const QRect monitor = screen::geometry();
    const QRect workArea = screen::workArea();
    if (monitor == m_monitor && workArea == m_workArea)
        return;
    m_monitor = monitor;
    m_workArea = workArea;
    m_changed();
}
