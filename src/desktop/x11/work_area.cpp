/*
 * Starts from a monitor's rectangle and shrinks it to the part where a window may be put. The
 * docks come from two levels of the window tree, each with its rectangle in root coordinates and
 * its strut, and each one can only move an edge of the area inwards, so their order does not
 * matter. The window manager's published area for the current desktop is then intersected with the
 * result, and an outcome with nothing left gives way to a wider one. Requests are sent in batches
 * before their replies are read, so the wait does not grow with each window.
 */
#include "x11/work_area.h"

#include "x11/struts.h"
#include "x11/x11.h"

#include <algorithm>
#include <vector>

namespace {

using namespace x11::strut;

// `place` is in root coordinates, like the monitor. `strut` must hold at least four values, as
// keepOut looks at the first four without checking the size.
struct Dock {
    QRect place;
    std::vector<uint32_t> strut;
};

// Both ranges include their ends: a strut over columns 0 to 1919 misses a monitor that starts at
// 1920. The 64-bit compare keeps a negative `to` or `from` from turning into a huge unsigned
// number.
bool spans(const std::vector<uint32_t>& strut, int first, int last, int from, int to) {
    return int64_t(strut[first]) <= to && int64_t(strut[last]) >= from;
}

// What one dock keeps of `area` on `monitor`, in a screen `screen` wide and high.
void keepOut(QRect& area, const QRect& monitor, const Dock& dock, QSize screen) {
    const std::vector<uint32_t>& s = dock.strut;
    // One reserved edge is enough to rule out the rectangle below, even when the strut spans
    // another monitor only.
    if (std::any_of(s.begin(), s.begin() + 4, [](uint32_t v) { return v != 0; })) {
        const int cols0 = monitor.left(), cols1 = monitor.right();
        const int rows0 = monitor.top(), rows1 = monitor.bottom();
        // Struts count from the edge of the whole screen, not of the monitor: 30 at the top makes
        // row 30 the first free one, and changes nothing for a monitor that begins at row 1080.
        // Taking the maximum keeps two docks on one edge from adding up.
        if (s[top] && spans(s, topX0, topX1, cols0, cols1))
            area.setTop(std::max(area.top(), int(s[top])));
        // QRect's bottom is the last row inside, hence the 1: height 1080 with 40 reserved leaves
        // rows up to 1039.
        if (s[bottom] && spans(s, bottomX0, bottomX1, cols0, cols1))
            area.setBottom(std::min(area.bottom(), screen.height() - int(s[bottom]) - 1));
        if (s[left] && spans(s, leftY0, leftY1, rows0, rows1))
            area.setLeft(std::max(area.left(), int(s[left])));
        if (s[right] && spans(s, rightY0, rightY1, rows0, rows1))
            area.setRight(std::min(area.right(), screen.width() - int(s[right]) - 1));
        return;
    }
    const QRect r = dock.place & monitor;
    if (r.isEmpty())
        return;
    // The longer side tells which edge the dock lies along; a square counts as horizontal. A dock
    // touching neither edge of that direction keeps nothing.
    if (r.width() >= r.height()) {
        if (r.bottom() >= monitor.bottom())
            area.setBottom(std::min(area.bottom(), r.top() - 1));
        else if (r.top() <= monitor.top())
            area.setTop(std::max(area.top(), r.bottom() + 1));
    } else {
        if (r.right() >= monitor.right())
            area.setRight(std::min(area.right(), r.left() - 1));
        else if (r.left() <= monitor.left())
            area.setLeft(std::max(area.left(), r.right() + 1));
    }
}

std::vector<xcb_window_t> childrenOf(const std::vector<xcb_window_t>& parents) {
    xcb_connection_t* c = x11::connection();
    std::vector<xcb_query_tree_cookie_t> asked;
    for (xcb_window_t parent : parents)
        asked.push_back(xcb_query_tree(c, parent));
    std::vector<xcb_window_t> children;
    for (xcb_query_tree_cookie_t cookie : asked) {
        auto* reply = xcb_query_tree_reply(c, cookie, nullptr);
        // A window can be destroyed between the two requests, so a failed reply only drops that
        // one parent.
        if (!reply)
            continue;
        const xcb_window_t* first = xcb_query_tree_children(reply);
        children.insert(children.end(), first, first + xcb_query_tree_children_length(reply));
        free(reply);
    }
    return children;
}

// The docks on the screen: the root's children and, for window managers that put a frame
// around each client, the children of those. Unmapped docks (a hidden panel) keep nothing.
std::vector<Dock> docksUnder(xcb_window_t root, x11::ScreenSize screen) {
    std::vector<xcb_window_t> windows = childrenOf({root});
    const std::vector<xcb_window_t> framed = childrenOf(windows);
    windows.insert(windows.end(), framed.begin(), framed.end());
    const xcb_atom_t dockType = x11::atom("_NET_WM_WINDOW_TYPE_DOCK");
    const std::vector<std::vector<uint32_t>> types =
        x11::read32(windows, x11::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    std::vector<xcb_window_t> docks;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (std::ranges::count(types[i], dockType))
            docks.push_back(windows[i]);
    }
    xcb_connection_t* c = x11::connection();
    struct Asked {
        xcb_get_window_attributes_cookie_t shown;
        xcb_translate_coordinates_cookie_t place;
        xcb_get_geometry_cookie_t size;
        x11::StrutAsked strut;
    };
    std::vector<Asked> asked;
    for (xcb_window_t dock : docks) {
        asked.push_back({xcb_get_window_attributes(c, dock),
                         xcb_translate_coordinates(c, dock, root, 0, 0), xcb_get_geometry(c, dock),
                         x11::askStrut(dock)});
    }
    std::vector<Dock> found;
    for (const Asked& a : asked) {
        auto* shown = xcb_get_window_attributes_reply(c, a.shown, nullptr);
        auto* place = xcb_translate_coordinates_reply(c, a.place, nullptr);
        auto* size = xcb_get_geometry_reply(c, a.size, nullptr);
        const std::vector<uint32_t> strut = x11::answerStrut(a.strut, screen);
        // Viewable also demands that every ancestor is mapped, so a dock inside a hidden frame is
        // left out too.
        if (shown && shown->map_state == XCB_MAP_STATE_VIEWABLE && place && size)
            found.push_back({QRect(place->dst_x, place->dst_y, size->width, size->height), strut});
        free(shown);
        free(place);
        free(size);
    }
    return found;
}

} // namespace

namespace x11 {

// Nothing is kept between calls: each one walks the window tree again and waits for the server
// several times.
QRect workAreaOn(const QRect& monitor) {
    xcb_connection_t* c = x11::connection();
    if (!c || monitor.isEmpty())
        return monitor;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    x11::internAtoms({"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_WM_WINDOW_TYPE",
                      "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"});
    const auto askedArea = x11::ask32(screen->root, x11::atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    const auto askedDesktop =
        x11::ask32(screen->root, x11::atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const auto askedSize = xcb_get_geometry(c, screen->root);
    const std::vector<uint32_t> areas = x11::answer32(askedArea, XCB_ATOM_CARDINAL);
    const std::vector<uint32_t> desktop = x11::answer32(askedDesktop, XCB_ATOM_CARDINAL);
    auto* size = xcb_get_geometry_reply(c, askedSize, nullptr);
    // The connection's setup data holds the size from when it was opened; the root's geometry
    // follows later resizes, and right and bottom struts are measured from it.
    const QSize screenSize = size ? QSize(size->width, size->height)
                                  : QSize(screen->width_in_pixels, screen->height_in_pixels);
    free(size);

    QRect area = monitor;
    const x11::ScreenSize counted{uint32_t(screenSize.width()), uint32_t(screenSize.height())};
    for (const Dock& dock : docksUnder(screen->root, counted))
        keepOut(area, monitor, dock, screenSize);
    const size_t current = desktop.empty() ? 0 : desktop[0];
    // The property holds four values per desktop: desktop 2 needs 12 of them and starts at index
    // 8. A shorter list leaves the area found from the docks.
    if (areas.size() >= 4 * (current + 1)) {
        const uint32_t* a = areas.data() + 4 * current;
        const QRect published = QRect(int(a[0]), int(a[1]), int(a[2]), int(a[3])) & area;
        if (!published.isEmpty())
            area = published;
    }
    // Panels that leave nothing free are taken to keep nothing: a window has to go somewhere.
    return area.isEmpty() ? monitor : area;
}

} // namespace x11
