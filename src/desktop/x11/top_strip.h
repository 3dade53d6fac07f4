#pragma once

class QWidget;

namespace x11 {

// Makes `bar` the strip along the top of the screen: a dock, whose span the window manager
// keeps free of other windows (maximised ones start below it), and which a tiling window
// manager lays across the top edge. Where another panel already holds the top edge, the bar
// goes right below it, also when that panel comes after the bar. Call it before the bar is
// first shown; the strip follows the bar's place and size from then on. Does nothing where
// there is no X11 display.
void keepTopStrip(QWidget* bar);

} // namespace x11
