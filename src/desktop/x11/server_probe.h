#pragma once

// Whether an X server answers on DISPLAY, asked over a connection of its own that is closed
// again: before the toolkit picks its platform, when the program has no connection yet.
namespace x11 {

// A compositor that starts Xwayland on demand starts it now.
bool serverReachable();

} // namespace x11
