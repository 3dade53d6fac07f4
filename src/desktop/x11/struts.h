#pragma once

#include <xcb/xcb.h>

#include <vector>

namespace x11 {

// _NET_WM_STRUT_PARTIAL: the widths kept at the left, right, top and bottom edges of the whole
// X screen, then the first and last row or column each runs along.
namespace strut {
enum Field {
    left,
    right,
    top,
    bottom,
    leftY0,
    leftY1,
    rightY0,
    rightY1,
    topX0,
    topX1,
    bottomX0,
    bottomX1,
    size
};
} // namespace strut

// The X screen's size, which struts count from.
struct ScreenSize {
    uint32_t width;
    uint32_t height;
};

// What a window reserves along the screen's edges, in the partial layout: the partial kind
// where the window keeps one, else the older kind, which runs along the whole of each edge;
// all zeros for a window that keeps neither. A width kept at an edge that is as wide as the
// screen across it, or wider, reads as none: no panel along that edge keeps the whole screen,
// and taking it would put windows off it. Asked in two halves, so that other requests can
// share the round trip.
struct StrutAsked {
    xcb_get_property_cookie_t partial;
    xcb_get_property_cookie_t full;
};
StrutAsked askStrut(xcb_window_t window);
std::vector<uint32_t> answerStrut(const StrutAsked& asked, ScreenSize screen);
// The same of several windows, in a single round trip.
std::vector<std::vector<uint32_t>> strutsOf(const std::vector<xcb_window_t>& windows,
                                            ScreenSize screen);

} // namespace x11
