#include "x11/pointer_motion.h"

#include "x11/x11.h"

#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

PointerMotion::PointerMotion(QObject* parent) : QObject(parent) {
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screens.rem)
        return;
    m_root = screens.data->root;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    if (!ext || !ext->present)
        return;
    // Raw events reach every client that selects them from version 2.1 on; the toolkit has
    // announced a version of its own on this connection, and asking for 2.2 agrees with it.
    auto* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool enough = version && (version->major_version > 2 ||
                                    (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (enough)
        m_opcode = ext->major_opcode;
}

PointerMotion::~PointerMotion() {
    stop();
    if (m_filtering)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool PointerMotion::start() {
    if (!available())
        return false;
    if (!m_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
    if (!m_started)
        select(true);
    m_started = true;
    return true;
}

void PointerMotion::stop() {
    if (m_started)
        select(false);
    m_started = false;
}

// Only the master pointers' mask on the root is ours to set: the toolkit's own selections on
// the root are made for all devices and stay as they are.
void PointerMotion::select(bool on) {
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } request{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              on ? quint32(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0};
    xcb_input_xi_select_events(c, m_root, 1, &request.head);
    xcb_flush(c);
}

bool PointerMotion::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_started || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto* ge = static_cast<const xcb_ge_generic_event_t*>(message);
    if (ge->extension != m_opcode || ge->event_type != XCB_INPUT_RAW_MOTION)
        return false;
    emit moved();
    // The toolkit has no use for raw motion it never asked for.
    return true;
}
