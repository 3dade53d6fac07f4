#pragma once

#include "desktop/shell.h"

#include <memory>

// The Shell of a Linux desktop: GIO for documents, addresses and desktop entries, a direct
// spawn for executables, the icon theme for icons, EWMH requests for the z-order and the
// bar's strip. Making it gives every window of the program its taskbar and class hints.
std::unique_ptr<Shell> createDesktopShell();
