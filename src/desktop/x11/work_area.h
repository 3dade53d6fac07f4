#pragma once

#include <QRect>

namespace x11 {

// The part of `monitor` (pixels on the X server) that no panel keeps: the window manager's
// work area where it publishes one, less the strip along an edge of the monitor that each dock
// on it holds. A dock holds what its strut reserves over the monitor or, where it reserves
// nothing, its own rectangle when that lies along an edge: window managers keep docks above
// ordinary windows, so a window put there would lie under the panel either way. The docks are
// found in the window tree, not only in the client list, because some window managers (i3)
// list none of them and publish no work area. `monitor` itself where there is no X11 display.
QRect workAreaOn(const QRect& monitor);

} // namespace x11
