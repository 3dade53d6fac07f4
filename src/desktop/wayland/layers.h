#pragma once

class QWidget;

// The windows' side of the layer surfaces: what the shell integration needs to know of each.
// Does nothing where the program is not on a Wayland display.
namespace wayland {

// Makes `bar` the strip across the top of its output. Call it before the bar is first shown.
void keepTopStrip(QWidget* bar);

// Moves the window to the top layer (over other windows) or the bottom one (under them).
void setInFront(QWidget* window, bool inFront);

// The window takes the keyboard whenever it is mapped, and lets it go when it is unmapped, or
// when the pointer leaves all of the program's windows for another's (a click elsewhere
// is coming, which the compositor would not let take the keys); it takes it back when the
// pointer comes back onto it or it is shown again.
void lendKeyboard(QWidget* window);

} // namespace wayland
