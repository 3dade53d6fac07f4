#pragma once

#include <QString>

// The launcher file lives beside the program, as it always has, when it is already there or
// can be made there. A program installed in a folder its user cannot write (a system-wide
// install) keeps the file in the user's configuration folder instead.
QString launcherFilePath(const QString& programFolder);
