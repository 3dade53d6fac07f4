/*
 * Puts a window into the always-in-front state on X11, or takes it out, through its _NET_WM_STATE.
 * setAlwaysInFront() resolves the two atoms and asks the server whether the window is mapped: for
 * a mapped one a message goes to the window manager, for an unmapped one the property is edited
 * directly. Each lookup waits for the server's reply, but the final request is only queued, so the
 * flush at the end sends it.
 */
#include "desktop/stacking.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t removeState = 0;
constexpr uint32_t addState = 1;
constexpr uint32_t fromApplication = 1;

// Creates the atom if the server lacks it, so NONE means the request itself failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

bool isMapped(xcb_connection_t* connection, xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    // A window mapped under an unmapped parent counts as mapped too; a failed query counts as
    // unmapped.
    const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    free(reply);
    return mapped;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    auto* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    return root;
}

// Once the window manager manages a window, the state is its to change: we ask it.
void requestState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state,
                  xcb_atom_t above, bool inFront) {
    // The zeroed fields matter: data32[2] left at 0 names no second state to change.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = state;
    event.data.data32[0] = inFront ? addState : removeState;
    event.data.data32[1] = above;
    event.data.data32[3] = fromApplication;
    // Sent to the root, where the window manager selects these events, not to the window itself.
    xcb_send_event(connection, 0, rootOf(connection, window),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

// Before the window is mapped the window manager reads the property when it takes the window
// on; Qt merges its own states into what is already there when it maps it.
void writeState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state,
                xcb_atom_t above, bool inFront) {
    std::vector<xcb_atom_t> states;
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024),
        nullptr);
    // A missing property comes back with format 0 and leaves the list empty. The value's length is
    // in bytes: 8 bytes make 2 atoms.
    if (reply && reply->format == 32) {
        const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(first, first + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    // Erasing first does the removal, and keeps the atom from being listed twice when it is added.
    std::erase(states, above);
    if (inFront)
        states.push_back(above);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
}

} // namespace

namespace shell {

void setAlwaysInFront(QWidget* window, bool inFront) {
    // Other platforms (offscreen among them) may offer the X11 interface without a display.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // winId() creates the native window if there is none yet, so a window never shown has an id to
    // write to.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t above = atom(connection, "_NET_WM_STATE_ABOVE");
    if (state == XCB_ATOM_NONE || above == XCB_ATOM_NONE)
        return;
    if (isMapped(connection, id))
        requestState(connection, id, state, above, inFront);
    else
        writeState(connection, id, state, above, inFront);
    xcb_flush(connection);
}

} // namespace shell
