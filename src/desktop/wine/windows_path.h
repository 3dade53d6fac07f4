#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A path as a Windows program or a list written on Windows spells it: from a drive letter
// ("C:\Program Files\foo.exe") or from a network share ("\\server\share\foo.txt"). Letters
// are compared without case, "\" and "/" both separate, and each name is taken as Windows
// takes it: "." and ".." step in place and up, trailing dots and blanks are dropped, empty
// names between doubled separators vanish. The "\\?\" prefix takes the rest verbatim.
struct WindowsPath {
    enum class Root { drive, share };
    // Why a path, though spelt as one, leads nowhere: it would climb out of its drive's or
    // share's folder (a verbatim "..", a server or share named "." or ".."), or it holds what no
    // Windows name may hold (a control character, a NUL, a verbatim "." name).
    enum class Flaw { none, leavesRoot, invalid };

    Root root = Root::drive;
    // The drive letter, upper case, for a drive path.
    QChar drive;
    // The server and share, as spelt, for a share path.
    QString server;
    QString share;
    // The names below the root, in order; none for the root itself.
    QStringList names;
    Flaw flaw = Flaw::none;

    // "C:" or "\\server\share": what must be mapped for the path to be found.
    QString rootText() const;
    // The path in its usual Windows spelling: root, then the names, each after a "\".
    QString text() const;

    bool operator==(const WindowsPath&) const = default;
};

namespace wine {

// The Windows path `text` spells, or nothing when it spells none (a Linux path, an address, a
// bare name, a share without its share name). A drive letter alone ("C:") is the drive's root.
// A path that is spelt as one but may not be followed comes with its flaw set.
std::optional<WindowsPath> readWindowsPath(const QString& text);

// The arguments a Windows program finds in `commandLine` (all that follows its own name), taken
// apart as Windows programs take them: blanks separate, double quotes group, a backslash
// before a quote makes it a plain quote, and doubled quotes inside quotes stand for one.
QStringList splitCommandLine(const QString& commandLine);

// Whether a file of that name is one Windows starts as a program: .exe, .com, .bat, .lnk (a
// shortcut), .msi (an installer), .pif (a DOS program's settings) or .scr (a screen saver), in
// any case. Works on Linux and Windows spellings alike.
bool isWindowsProgramName(const QString& path);

// The Windows program that opens a file of that name, for the kinds only Windows opens: help
// (.hlp, .chm) in Wine's viewers, control panel items (.cpl) in its control panel; empty for
// every other name.
QString windowsViewerFor(const QString& path);

} // namespace wine
