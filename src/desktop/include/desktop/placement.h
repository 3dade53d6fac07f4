#pragma once

#include <QString>

// How the bar is put at the top of the screen in this session: settled before the application
// object is made, since that is when the toolkit picks its platform.
struct Placement {
    enum class Mode {
        // Not a Wayland session: the toolkit's own choice, the X11 path.
        notWayland,
        // The user named the platform in QT_QPA_PLATFORM.
        users,
        // A dock with its strut, through Xwayland, where the compositor keeps X11 docks in place.
        x11Dock,
        // A layer surface of the compositor's, anchored to the top of the output.
        layerSurface,
        // Nothing here can place the bar; `why` says what is missing.
        none
    };
    Mode mode = Mode::notWayland;
    // For the user, in the program's language; empty outside Wayland sessions.
    QString why;
};

namespace wayland {

// On a Wayland session, picks the path that places the bar (sets the toolkit's platform, and
// its shell integration for a layer surface) and prints one line on stderr saying which and
// why. Outside one, does nothing.
Placement choosePlacement();

// After the application object is made: programs started from the launcher get the
// environment the program was given, not the choice made for it.
void afterConnecting(const Placement& placement);

// Tells the user, in a stop box, why the bar cannot be placed.
void explainNoPlacement(const Placement& placement);

} // namespace wayland
