#pragma once

#include "wine/windows_path.h"

#include <QString>
#include <QStringList>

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
    // A short name as Windows 95 made them ("PROGRA~1") is found among the long names it may
    // stand for, where only one fits, or only one holds the rest of the path.
    std::optional<QString> localPath(const WindowsPath& path) const;

    // The long names a short name in `path` may stand for, where more than one fits and the
    // folder cannot tell which was meant (the order they were made in is gone); else none.
    QStringList shortNameChoices(const WindowsPath& path) const;

    // How Windows programs spell the existing file `localFile`: its path under the drive that
    // holds it most closely, "C:\Program Files\foo.exe". Nothing for a file outside every
    // drive but one that holds the whole file system, where the Linux path says as much.
    std::optional<QString> windowsPath(const QString& localFile) const;

    // As windowsPath, and for a file outside every other drive its spelling through a drive
    // that holds the whole file system ("Z:\home\user\help.hlp"), for handing to Wine.
    std::optional<QString> windowsSpelling(const QString& localFile) const;

private:
    struct Walk {
        QString local;
        QStringList choices;
    };

    std::optional<QString> rootOf(const WindowsPath& path) const;
    std::optional<Walk> walked(const WindowsPath& path) const;
    static Walk walkFrom(QString local, const QStringList& names);
    static Walk keptAsSpelt(QString local, const QStringList& names);

    QString m_folder;
};
