#pragma once

#include "desktop/shell.h"
#include "wine/shell_link.h"
#include "wine/windows_path.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

// Entries brought from Windows: their drive-letter and share paths read through the Wine
// prefix, their programs started by Wine, their icons taken from the programs' resources.
namespace wine {

// The Linux path of the file a name alone ("notepad.exe", "CLOCK") names in the prefix's
// C:\WINDOWS\SYSTEM32 or C:\WINDOWS, where Windows looks for it, trying .com, .exe and .bat
// after a name without an extension; empty where neither holds it, or the name is none of a
// Windows program, help file or control panel item.
QString systemProgram(const QString& name);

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

// How a Windows program is started: in the Windows folder `folder` where that is one of the
// prefix's existing folders, else in C:\ (the folder every entry is started in there), and
// with `arguments`, one command line as Windows programs take it.
struct StartIn {
    QString folder;
    QString arguments;
};

// Starts the Windows program or installer at `path` through Wine, as a double click on the
// Windows side would. Runs "wine" directly, its arguments never seen by any shell.
// A 32-bit or 16-bit program is not started where Wine lacks its 32-bit half. `failed` is
// called from the event loop when Wine, after this returned `started`, says it found no way to
// run the program.
Opened start(const QString& path, const StartIn& how = {}, std::function<void()> failed = {});

// Opens the help file or control panel item at `path` in Wine's own viewer for it (see
// windowsViewerFor), as Windows would; `failed` as for start.
Opened openInViewer(const QString& path, std::function<void()> failed = {});

// A shortcut (.lnk) as this program follows it: its target is found here, never by Wine, so
// the target is known for what it is (a Linux file is never run as a Windows program) and its
// name is read right whatever the locale.
struct Shortcut {
    // The target's Linux path, or why it cannot be followed.
    Reading target;
    // The folder and arguments the shortcut gives its target.
    StartIn startIn;
};

// The shortcut at `path` followed; a file that is no shortcut, or a cut one, leads nowhere
// (notFound).
Shortcut followShortcut(const QString& path);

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

// The address an internet shortcut (.url) names in its [InternetShortcut] section's URL= key;
// empty when it names none or is no regular file.
QString internetShortcutAddress(const QString& path);

// What an entry should hold for `chosen`, a file picked in the file dialog: a Windows program
// on one of the prefix's drives keeps the Windows spelling, so the list still works on the
// Windows side; every other file keeps its Linux path.
QString entryText(const QString& chosen);

} // namespace wine
