#pragma once

#include <xcb/xcb.h>

#include <QByteArray>

#include <vector>

class QWidget;

// The few X11 requests the desktop's services share. The header names xcb's types, so only
// the services' own files include it.
namespace x11 {

// The program's connection while it runs on an X server; null on every other platform
// (offscreen among them, which may offer the interface without a display).
xcb_connection_t* connection();
// The window's own X window, created when it is not made yet; none without a connection.
xcb_window_t windowOf(QWidget* widget);

xcb_atom_t atom(const char* name);
xcb_window_t rootOf(xcb_window_t window);
bool isMapped(xcb_window_t window);

// A property of 32-bit items (atoms, cardinals, windows); empty when it is not set.
std::vector<uint32_t> read32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
void write32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::vector<uint32_t>& values);

// Adds the `add` states and removes the `remove` ones from _NET_WM_STATE: written into the
// property before the window manager takes the window on, asked of it afterwards.
void changeState(xcb_window_t window, const std::vector<xcb_atom_t>& add,
                 const std::vector<xcb_atom_t>& remove);

} // namespace x11
