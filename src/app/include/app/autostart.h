#pragma once

#include <QString>
#include <QStringList>

// `tenmado --autostart on` and `tenmado --autostart off`: turn starting at login on and off for
// the user who runs it, with an entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart)
// that starts this very executable, or, for off, is hidden. `args` are the arguments after the
// program's name; the result is the process's exit status (0 done, 1 the entry could not be
// written, 2 not understood). Runs before, and instead of, the program itself.
int autostartCommand(const QStringList& args);

// The entry that starts the program at `executable` (the path's bytes as the system has them) at
// login; a hidden one starts nothing and keeps an entry of the same name in the system's folders
// from starting it. Empty, with the reason in `why`, when the path cannot be written in an
// entry, whose text is UTF-8 without control characters.
QByteArray autostartEntry(const QByteArray& executable, QString* why = nullptr,
                          bool hidden = false);

// The folder the user's login entries go in: $XDG_CONFIG_HOME/autostart, or
// $HOME/.config/autostart; a relative $XDG_CONFIG_HOME counts as none. Empty, with the reason
// in `why`, when neither says where.
QString autostartFolder(QString* why = nullptr);
