#pragma once

#include <QString>

// What the Wayland compositor of the session offers, as its registry lists it: enough to tell
// how the bar can be placed there.
struct Compositor {
    // A compositor answered at all.
    bool reached = false;
    // Layer surfaces (the protocol wlroots compositors, and KWin, offer for panels).
    bool layerShell = false;
    // KWin's own globals, or mutter's.
    bool kwin = false;
    bool mutter = false;
    // Weston's own globals, for the name alone.
    bool weston = false;

    // "sway", "KWin", ... for the line on stderr; the desktop's name where the globals tell
    // nothing.
    QString name() const;
};

namespace wayland {

// Asks the compositor named by WAYLAND_DISPLAY (or the default one) for its globals over a
// connection of its own, closed before returning. The client library is loaded for this only,
// so a program on X11 never loads it.
Compositor probeCompositor();

// Whether this build has the shell integration that makes the bar a layer surface, and where
// the toolkit finds it: a folder to add to its plugin path; empty when it is not there.
QString layerShellPluginFolder();

} // namespace wayland
