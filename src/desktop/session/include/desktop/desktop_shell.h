#pragma once

#include "desktop/shell.h"

#include <memory>

// The Shell of a Linux desktop: GIO for documents, addresses and desktop entries, a direct
// spawn for executables, the icon theme for icons (with the desktop's usual theme behind the
// current one), EWMH requests for the z-order and the bar's strip, XInput 2 for pointer motion
// with the server's own clock for the pace of looking, and the kernel's wall-clock timer for
// the minutes. Made after the application object; making it gives every window of the program
// its taskbar and class hints.
std::unique_ptr<Shell> createDesktopShell();
