#include "x11/pointer_connection.h"

#include "x11/x11.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A position on the X server, in the device-independent pixels of the screen it lies on: each
// screen keeps its top-left corner and scales from there, as the toolkit's own mapping does.
QPoint independent(QPoint native) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const QRect pixels(logical.topLeft(), logical.size() * ratio);
        if (pixels.contains(native))
            return logical.topLeft() + (native - logical.topLeft()) / ratio;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? native / primary->devicePixelRatio() : native;
}

std::optional<QPoint> positionIn(xcb_query_pointer_reply_t* reply) {
    if (!reply)
        return std::nullopt;
    const QPoint native(reply->root_x, reply->root_y);
    std::free(reply);
    return independent(native);
}

} // namespace

PointerConnection::PointerConnection() = default;

PointerConnection::~PointerConnection() {
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool PointerConnection::available() {
    return x11::connection() != nullptr;
}

// The same server and screen as the toolkit's, whatever display it was told to use.
bool PointerConnection::open() {
    if (m_connection)
        return true;
    if (m_failed || !available())
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    int screen = 0;
    m_connection = xcb_connect(display ? DisplayString(display) : nullptr, &screen);
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (; roots.rem && screen > 0; --screen)
        xcb_screen_next(&roots);
    if (xcb_connection_has_error(m_connection) || !roots.rem) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_failed = true;
        return false;
    }
    m_root = roots.data->root;
    xcb_prefetch_extension_data(m_connection, &xcb_input_id);
    xcb_prefetch_extension_data(m_connection, &xcb_sync_id);
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (input && input->present) {
        // Raw events reach every client that selects them from version 2.1 on.
        auto* version = xcb_input_xi_query_version_reply(
            m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr);
        if (version && (version->major_version > 2 ||
                        (version->major_version == 2 && version->minor_version >= 1)))
            m_input = input->major_opcode;
        std::free(version);
    }
    findServerTime();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection),
                                                   QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, &PointerConnection::read);
    return true;
}

// The counter that holds the server's time in milliseconds. Each entry of the list is laid out
// with its name right after the 14 bytes of counter, resolution and name length, and padded to
// four bytes; the library's accessors take the fixed part for 16 bytes, so they are not used.
void PointerConnection::findServerTime() {
    const xcb_query_extension_reply_t* sync = xcb_get_extension_data(m_connection, &xcb_sync_id);
    if (!sync || !sync->present)
        return;
    m_sync = sync->major_opcode;
    std::free(
        xcb_sync_initialize_reply(m_connection, xcb_sync_initialize(m_connection, 3, 1), nullptr));
    auto* list = xcb_sync_list_system_counters_reply(
        m_connection, xcb_sync_list_system_counters(m_connection), nullptr);
    if (!list)
        return;
    const char* entry = reinterpret_cast<const char*>(list + 1);
    const char* end = entry + xcb_sync_list_system_counters_sizeof(list) - sizeof(*list);
    constexpr char name[] = "SERVERTIME";
    for (quint32 i = 0; i < list->counters_len && entry + 14 <= end; ++i) {
        quint32 counter;
        quint16 length;
        std::memcpy(&counter, entry, 4);
        std::memcpy(&length, entry + 12, 2);
        if (entry + 14 + length > end)
            break;
        if (length == sizeof(name) - 1 && std::memcmp(entry + 14, name, length) == 0)
            m_serverTime = counter;
        entry += (14 + length + 3) & ~3;
    }
    std::free(list);
}

bool PointerConnection::reportsMotion() {
    return open() && m_input != 0;
}

// Only the master pointers' mask on the root is set, and nothing else is ever selected here.
void PointerConnection::listen(bool on) {
    if (!open() || !m_input)
        return;
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } request{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              on ? quint32(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0};
    xcb_input_xi_select_events(m_connection, m_root, 1, &request.head);
    xcb_flush(m_connection);
}

std::optional<QPoint> PointerConnection::position() {
    if (!open())
        return std::nullopt;
    const std::optional<QPoint> at = positionIn(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    readQueued();
    return at;
}

// The server holds each question until its clock has gone on by `ms` since the one before,
// then answers it at once. Other requests on this connection wait behind them, and only the
// pointer's are made here.
bool PointerConnection::askIn(int ms, int count) {
    if (!open() || !m_serverTime)
        return false;
    xcb_sync_waitcondition_t wait{};
    wait.trigger.counter = m_serverTime;
    wait.trigger.wait_type = XCB_SYNC_VALUETYPE_RELATIVE;
    wait.trigger.wait_value = {0, quint32(ms)};
    wait.trigger.test_type = XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
    // No event, only the answer that follows.
    wait.event_threshold = {std::numeric_limits<qint32>::max(),
                            std::numeric_limits<quint32>::max()};
    for (int i = 0; i < count; ++i) {
        xcb_sync_await(m_connection, 1, &wait);
        m_asked.push_back(xcb_query_pointer(m_connection, m_root).sequence);
    }
    xcb_flush(m_connection);
    return true;
}

bool PointerConnection::isMotion(const void* message) const {
    const auto* event = static_cast<const xcb_ge_generic_event_t*>(message);
    return (event->response_type & 0x7f) == XCB_GE_GENERIC && event->extension == m_input &&
           event->event_type == XCB_INPUT_RAW_MOTION;
}

void PointerConnection::read() {
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        return;
    }
    bool moved = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        moved = moved || isMotion(event);
        // A server that will not time the question answers it at once: the pace is then
        // kept here, not by a stream of answers.
        if (event->response_type == 0 &&
            reinterpret_cast<xcb_generic_error_t*>(event)->major_code == m_sync)
            m_serverTime = 0;
        std::free(event);
    }
    // An answer may ask again, or the server may have been held up: each answer in turn.
    while (!m_asked.empty()) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(m_connection, m_asked.front(), &reply, &error))
            break;
        m_asked.erase(m_asked.begin());
        std::free(error);
        if (answered)
            answered(positionIn(static_cast<xcb_query_pointer_reply_t*>(reply)));
        else
            std::free(reply);
    }
    if (moved && motion)
        motion();
}

// Events that came in with an answer waited for are already off the socket, where the
// notifier would never see them: read them from the event loop in a moment.
void PointerConnection::readQueued() {
    xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection);
    if (!event)
        return;
    bool moved = false;
    do {
        moved = moved || isMotion(event);
        std::free(event);
    } while ((event = xcb_poll_for_queued_event(m_connection)));
    if (moved)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (motion)
                    motion();
            },
            Qt::QueuedConnection);
}
