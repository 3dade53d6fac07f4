#pragma once

#include <xcb/xcb.h>

#include <QByteArray>

#include <initializer_list>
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

// Atoms are asked of the server once and kept: they last as long as the server does.
xcb_atom_t atom(const char* name);
// Asks for every one of `names` not kept or asked for yet, without waiting: atom() reads an
// answer when it is first needed, by which time it has mostly arrived, and several asked
// together share one round trip.
void internAtoms(std::initializer_list<const char*> names);
xcb_window_t rootOf(xcb_window_t window);

// A property of 32-bit items (atoms, cardinals, windows); empty when it is not set.
std::vector<uint32_t> read32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
// The same in two halves, so that other requests can share the round trip: ask32 sends the
// request, answer32 waits for its reply.
xcb_get_property_cookie_t ask32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
std::vector<uint32_t> answer32(xcb_get_property_cookie_t asked, xcb_atom_t type);
// The same property of several windows, asked for in a single round trip.
std::vector<std::vector<uint32_t>> read32(const std::vector<xcb_window_t>& windows,
                                          xcb_atom_t property, xcb_atom_t type);
void write32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::vector<uint32_t>& values);

// The windows among `windows` (a client list) that other programs made, in a steady order:
// the program's own windows coming and going change nothing of the desktop's.
std::vector<uint32_t> othersAmong(std::vector<uint32_t> windows);

// Adds the `add` states and removes the `remove` ones from _NET_WM_STATE: written into the
// property before the window manager takes the window on, asked of it afterwards.
void changeState(xcb_window_t window, const std::vector<xcb_atom_t>& add,
                 const std::vector<xcb_atom_t>& remove);

// Gives a window that is about to be mapped the `add` states besides those the program asked
// for it before, without asking the server what the property holds.
void giveStatesBeforeMapping(xcb_window_t window, const std::vector<xcb_atom_t>& add);

// Sends what waits for the X server now, not when the event loop next goes to sleep.
void flush();

} // namespace x11
