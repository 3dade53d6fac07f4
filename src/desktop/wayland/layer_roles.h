#pragma once

// What the desktop's services tell the layer surfaces' shell integration about a window, as
// properties of its QWindow: the integration is a plugin of the toolkit's and sees windows
// only.
namespace wayland::layer {
// The bar: anchored across the top of its output, keeping its height free of other windows.
inline constexpr char strip[] = "tenmadoStrip";
// false for the bottom layer (under other windows), true or unset for the top one.
inline constexpr char inFront[] = "tenmadoInFront";
// true for a window that has the keyboard while it is mapped, as a menu has, until the pointer
// leaves the program's windows.
inline constexpr char lent[] = "tenmadoKeyboardLent";
// The integration's key, as QT_WAYLAND_SHELL_INTEGRATION names it.
inline constexpr char shellKey[] = "tenmado-layer-shell";
// Set on the application by an integration that will not run with the toolkit's Wayland
// client library: the version it was built against and the one in use.
inline constexpr char otherLibrary[] = "tenmadoOtherWaylandLibrary";
} // namespace wayland::layer
