#pragma once

// What the session offers before the toolkit picks its platform, when the program has no
// connection yet.
namespace x11 {

enum class ServerAnswer {
    answers,
    // DISPLAY is not set.
    noDisplay,
    // DISPLAY names no X display.
    badName,
    // Nothing answers at the display DISPLAY names.
    silent,
};

// Whether an X server answers on DISPLAY, asked over a connection of its own that is closed
// again. A compositor that starts Xwayland on demand starts it now.
ServerAnswer probeServer();

// Whether the session is a Wayland one, by what its environment says: an X server may answer
// there too (Xwayland).
bool waylandSession();

} // namespace x11
