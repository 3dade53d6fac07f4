#pragma once

#include "wine/windows_path.h"

#include <QString>

#include <optional>

// The folder Wine keeps a user's Windows side in: $WINEPREFIX, else ~/.wine. Its dosdevices/
// folder says where each drive is, one link per letter ("c:" to ../drive_c, "z:" to /), and,
// under unc/, where each network share is ("unc/server/share"). Only those links map a path:
// nothing else is taken for a drive.
class WinePrefix {
public:
    // The prefix Wine itself would use now.
    static WinePrefix current();

    explicit WinePrefix(QString folder) : m_folder(std::move(folder)) {}

    QString folder() const { return m_folder; }

    // Where `path` is on Linux, each name matched without regard to case as Windows matches
    // it (so "C:\WINDOWS\NOTEPAD.EXE" finds drive_c/windows/notepad.exe); a name that matches
    // nothing is kept as spelt, and the file then reads as missing. Nothing when the prefix
    // maps no such drive or share, or the path has a flaw.
    std::optional<QString> localPath(const WindowsPath& path) const;

    // How Windows programs spell the existing file `localFile`: its path under the drive that
    // holds it most closely, "C:\Program Files\foo.exe". Nothing for a file outside every
    // drive but one that holds the whole file system, where the Linux path says as much.
    std::optional<QString> windowsPath(const QString& localFile) const;

    // As windowsPath, and for a file outside every other drive its spelling through a drive
    // that holds the whole file system ("Z:\home\user\help.hlp"), for handing to Wine.
    std::optional<QString> windowsSpelling(const QString& localFile) const;

private:
    std::optional<QString> rootOf(const WindowsPath& path) const;

    QString m_folder;
};
