#pragma once

#include "desktop/shell.h"

#include <QString>

#include <memory>

// What main settles on the desktop around the making of the application object, and the Shell
// it then makes.

// How the bar is put at the top of the screen in this session: settled before the application
// object is made, since that is when the toolkit picks its platform.
struct Placement {
    enum class Mode {
        // Not a Wayland session: the toolkit's own choice, the X11 path.
        notWayland,
        // The user named a platform other than Wayland in QT_QPA_PLATFORM.
        users,
        // A dock with its strut, through Xwayland, where the compositor keeps X11 docks in place.
        x11Dock,
        // A layer surface of the compositor's, anchored to the top of the output.
        layerSurface,
        // Nothing here can place the bar; `why` says what is missing.
        none,
        // Neither the compositor nor an X server answers: there is nothing to show a box on.
        unreachable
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
// environment the program was given, not the choice made for it. Returns the placement as it
// turned out: none where the layer surfaces could not be loaded after all.
Placement afterConnecting(const Placement& placement);

// Tells the user, in a stop box, why the bar cannot be placed.
void explainNoPlacement(const Placement& placement);

} // namespace wayland

// How the program talks to the X server, settled around the making of the application object.
namespace x11 {

// When the toolkit is going to take the X server and none answers, the line that says so,
// naming the display; empty otherwise. Asked over a connection of its own. The toolkit's own
// way is an abort that blames the installation. Another platform asked for, or a Wayland
// session, is left to the toolkit.
QString unreachableReason();

// Before the application object connects: every picture goes to the server in the request
// that draws it, not through shared memory. The bar draws a few hundred bytes a minute, and
// with shared memory each drawing first waits for the server to let go of the last one: a
// round trip that wakes the program twice more than the drawing itself. And when the toolkit
// is going to take the X server and cannot connect, the program prints unreachableReason()
// and ends with status 1 instead of the toolkit's abort; the toolkit's messages until then
// wait for afterConnecting().
void beforeConnecting();

// After it: programs started from the launcher get the environment the program was given,
// and the toolkit's messages held while it connected are passed on as they were.
void afterConnecting();

} // namespace x11

// The Shell of a Linux desktop: GIO for documents, addresses and desktop entries, a direct
// spawn for executables, the icon theme for icons (with the desktop's usual theme behind the
// current one), EWMH requests for the z-order and the bar's strip, XInput 2 for pointer motion
// with the server's own clock for the pace of looking, and the kernel's wall-clock timer for
// the minutes. Made after the application object; making it gives every window of the program
// its taskbar and class hints.
std::unique_ptr<Shell> createDesktopShell();
