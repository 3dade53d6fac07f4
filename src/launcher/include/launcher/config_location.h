#pragma once

#include <QString>

// Where the launcher list is read from and where a save puts it. A writable list beside the
// program is the list of a portable copy (a build folder, a stick) and stays there. Otherwise
// the list is the user's own, $XDG_CONFIG_HOME/tenmado/MadoList.ini. Until the user has one, a
// list beside the program that cannot be written, or else the first tenmado/MadoList.ini of
// $XDG_CONFIG_DIRS, is the starting list: it is read until the first save, which makes the
// user's own copy with every other byte of it kept. Nothing is ever written into the system's
// folders, whoever runs the program.
struct LauncherFile {
    QString readPath;
    QString savePath;
    // A link beside the program that leads nowhere and so is passed over for the user's own
    // list; it is left as it is.
    QString brokenLink;
};

LauncherFile launcherFile(const QString& programFolder);

// Where a save goes: launcherFile(programFolder).savePath.
QString launcherFilePath(const QString& programFolder);

// The user's configuration folder: $XDG_CONFIG_HOME where it names an absolute path, else
// ~/.config. A relative value would put the list wherever the program happened to be started.
QString configHome();

// True for a folder that belongs to the installed system (/usr, /etc, /opt…) or lies inside
// one; `folder` is an absolute path with its links resolved.
bool isSystemFolder(const QString& folder);
