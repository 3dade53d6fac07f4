#include "x11/pointer_position.h"

#include "x11/x11.h"

#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>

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

} // namespace

PointerPosition::~PointerPosition() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

// The same server and screen as the toolkit's, whatever display it was told to use.
bool PointerPosition::connect() {
    if (m_failed || !x11::connection())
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
    return true;
}

std::optional<QPoint> PointerPosition::position() {
    if (!m_connection && !connect())
        return std::nullopt;
    auto* reply =
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint native(reply->root_x, reply->root_y);
    std::free(reply);
    // Nothing is selected here, but the server sends a few events to every client (keyboard
    // mapping changes); they are read with the answers and would pile up unread.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection))
        std::free(event);
    return independent(native);
}
