#pragma once

// Gives every window the program shows, before it is mapped, what taskbars, pagers and window
// managers go by: no taskbar button, no place in a pager, and the program's class ("tenmado",
// "Tenmado"). Taskbars list none of the windows: the bar, the launcher and the panels are
// parts of the desktop, and a message box belongs to the window that opened it. A window that
// bypasses the window manager needs no states. Does nothing where there is no X11 display.
namespace x11 {
void installWindowHints();
}
