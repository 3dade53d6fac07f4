#pragma once

class QWidget;

// The windows' side of the layer surfaces: what the shell integration needs to know of each.
// Does nothing where the program is not on a Wayland display.
namespace wayland {

// Makes `bar` the strip across the top of its output. Call it before the bar is first shown.
void keepTopStrip(QWidget* bar);

// Moves the window to the top layer (over other windows) or the bottom one (under them).
void setInFront(QWidget* window, bool inFront);

// The window takes the keyboard whenever it is mapped, and lets it go when it is unmapped.
void lendKeyboard(QWidget* window);

} // namespace wayland
