#pragma once

#include "desktop/shell.h"
#include "gio/shell_target.h"

#include <QString>

namespace shell {

// The other results of opening, numbered as callers of the original shell know them.
inline constexpr int pathNotFound = 3; // the working folder does not exist
inline constexpr int accessDenied = 5;
inline constexpr int outOfMemory = 8; // also: no more processes or file descriptors
inline constexpr int badFormat = 11;  // not a runnable program, or an unreadable entry
inline constexpr int openFailed = 29; // a program was found but could not be started

// Opens what `target` names: programs are spawned directly with no arguments and never through
// a shell, everything else goes to the desktop's own handler through GIO; a file on another
// computer is refused. Whatever starts runs in `folder` (our own folder when empty) unless its
// desktop entry names a folder of its own. Returns at once; the started program is never
// waited for and leaves no zombie behind.
Opened openTarget(const ShellTarget& target, const QString& folder);

} // namespace shell
