#pragma once

#include "desktop/shell.h"
#include "wine/shell_link.h"
#include "wine/windows_path.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

// Entries brought from Windows: their drive-letter and share paths read through the Wine
// prefix, their programs started by Wine, their icons taken from the programs' resources.
namespace wine {

// Where an entry's text leads on Linux.
struct Reading {
    // The Linux path to look at: the text itself unless it spells a Windows path.
    QString path;
    // Set when the text cannot be followed, with the reason for the user.
    std::optional<Opened> stop;
};

// Reads `text`: a Windows path is mapped through the prefix's drives; a Windows program needs
// Wine before anything else, so without Wine its reading stops there; a drive or share the
// prefix does not map stops with its name; a path with a flaw (one leaving its drive, one
// holding a control character) stops before anything is looked at. Nothing is guessed where
// the prefix says nothing.
Reading read(const QString& text);

// The Linux path `text` leads to, for looking at it (its icon): empty where it leads nowhere.
QString linuxPath(const QString& text);

// Whether Wine is installed, i.e. "wine" is on PATH.
bool isInstalled();

// Starts the Windows program, shortcut or installer at `path` through Wine, as a double click
// on the Windows side would, in C:\ (the folder every entry is started in there) where the
// prefix has that drive. Runs "wine" directly, its arguments never seen by any shell.
Opened start(const QString& path, const QString& folder);

// The shortcut at `path`, when it is a regular file of a shortcut's size; none otherwise.
std::optional<ShellLink> readShortcut(const QString& path);

// The Linux path of what the shortcut at `path` points at; empty when it names nothing that
// can be found. Adds to `lookedAt`, where given, each path it looked for the target at.
QString shortcutTarget(const QString& path, QStringList* lookedAt = nullptr);

// The Linux path of the file whose icon the shortcut `link`, read from `path`, shows instead of
// its target's; empty where it names none, or none the Wine prefix maps.
QString shortcutIconFile(const QString& path, const ShellLink& link);

// A program's icon, as the bytes of an icon file, read from its own resources by icoutils'
// wrestool: the `index`th of its icons, or the one numbered -`index` where `index` is negative.
// Empty when it has none; none when wrestool is not installed, takes too long or is stopped.
std::optional<QByteArray> programIcon(const QString& path, int index = 0,
                                      std::stop_token stop = {});

// What an entry should hold for `chosen`, a file picked in the file dialog: a Windows program
// on one of the prefix's drives keeps the Windows spelling, so the list still works on the
// Windows side; every other file keeps its Linux path.
QString entryText(const QString& chosen);

} // namespace wine
