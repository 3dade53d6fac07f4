#pragma once

class QWidget;

namespace x11 {

// Moves `window` into the window manager's always-in-front layer, or back into the normal
// one, without recreating or hiding it. Does nothing where there is no X11 display.
void setAlwaysInFront(QWidget* window, bool inFront);

} // namespace x11
