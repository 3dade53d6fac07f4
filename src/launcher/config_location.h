#pragma once

#include <QString>

// Where the launcher list is read from and where a save puts it. Both are beside the program,
// as they always were, when the file there can be replaced, or can be made there. A file
// beside the program that cannot be replaced (a read-only file, or a folder that may not be
// written) is read until the first save, which puts the user's own copy, with every other
// byte of it kept, into the user's configuration folder; from then on that copy is the list.
struct LauncherFile {
    QString readPath;
    QString savePath;
};

LauncherFile launcherFile(const QString& programFolder);

// Where a save goes: launcherFile(programFolder).savePath.
QString launcherFilePath(const QString& programFolder);
