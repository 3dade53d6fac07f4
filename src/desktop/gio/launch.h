#pragma once

#include "desktop/shell.h"
#include "gio/shell_target.h"

#include <QString>

namespace gio {

// Opens what `target` names: programs are spawned directly with no arguments and never through
// a shell, everything else goes to the desktop's own handler through GIO; a file on another
// computer is refused. Whatever starts runs in `folder` (our own folder when empty) unless its
// desktop entry names a folder of its own. Returns at once; the started program is never
// waited for and leaves no zombie behind.
Opened openTarget(const ShellTarget& target, const QString& folder);

} // namespace gio
