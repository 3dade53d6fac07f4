#pragma once

#include <QString>
#include <QStringList>

// `tenmado --autostart on` and `tenmado --autostart off`: turn starting at login on and off for
// the user who runs it, with an entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart)
// that starts this very executable, or, for off, is hidden. `args` are the arguments after the
// program's name; the result is the process's exit status (0 done, 1 the entry could not be
// written, 2 not understood). Runs before, and instead of, the program itself.
int autostartCommand(const QStringList& args);

// The entry that starts `executable` at login; a hidden one starts nothing and keeps an entry
// of the same name in the system's folders from starting it.
QByteArray autostartEntry(const QString& executable, bool hidden = false);
