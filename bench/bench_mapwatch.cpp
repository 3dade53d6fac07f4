// Reports, on its output, every top-level window that gets mapped: the monotonic time in
// seconds, the window's name and its geometry. It only listens, so the programs being timed
// and the X server work as they would without it.
//   bench_mapwatch   (prints "ready" once it listens)
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string nameOf(xcb_connection_t* c, xcb_window_t w) {
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string name;
    if (reply)
        name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    size_t(xcb_get_property_value_length(reply)));
    free(reply);
    return name;
}

} // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const double at = now();
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            // A client's window starts as a child of the root; the window manager then puts it
            // into a frame, where only the window's own structure events still reach us.
            const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, e->window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (e->event != e->window)
                break;
            auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, e->window), nullptr);
            std::printf("%.6f %s %d %d %s\n", at, nameOf(c, e->window).c_str(), g ? g->width : 0,
                        g ? g->height : 0, e->override_redirect ? "override" : "managed");
            std::fflush(stdout);
            free(g);
            break;
        }
        default:
            break;
        }
        free(event);
    }
    return 0;
}
