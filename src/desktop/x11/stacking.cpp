#include "x11/stacking.h"

#include "x11/x11.h"

#include <algorithm>

namespace x11 {

void setAlwaysInFront(QWidget* window, bool inFront) {
    const xcb_window_t id = x11::windowOf(window);
    if (id == XCB_WINDOW_NONE)
        return;
    const xcb_atom_t above = x11::atom("_NET_WM_STATE_ABOVE");
    const xcb_atom_t below = x11::atom("_NET_WM_STATE_BELOW");
    // Window managers keep a dock above ordinary windows by themselves: for a dock the normal
    // class is the one kept below, where a raised window covers it and it can be raised again.
    const bool dock =
        std::ranges::count(x11::read32(id, x11::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM),
                           x11::atom("_NET_WM_WINDOW_TYPE_DOCK"));
    if (inFront)
        x11::changeState(id, {above}, {below});
    else if (dock)
        x11::changeState(id, {below}, {above});
    else
        x11::changeState(id, {}, {above, below});
}

} // namespace x11
