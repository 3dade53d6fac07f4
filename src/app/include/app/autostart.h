#pragma once

#include <QString>
#include <QStringList>

// `tenmado --autostart on` and `tenmado --autostart off`: turn starting at login on and off for
// the user who runs it, with an entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart)
// that starts this very executable. `args` are the arguments after the program's name; the
// result is the process's exit status (0 done, 1 the entry could not be written or removed,
// 2 not understood). Runs before, and instead of, the program itself.
int autostartCommand(const QStringList& args);

// The entry that starts `executable` at login.
QByteArray autostartEntry(const QString& executable);
