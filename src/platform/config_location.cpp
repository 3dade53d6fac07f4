/*
 * Chooses the launcher file's path: beside the program where possible, otherwise under the user's
 * configuration folder.
 */
#include "platform/config_location.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString fileName = QStringLiteral("MadoList.ini");
}

QString launcherFilePath(const QString& programFolder) {
    const QString beside = QDir(programFolder).filePath(fileName);
    const QFileInfo folder(programFolder);
    // An existing file wins even in a folder that cannot be written, so a list placed there is
    // still found.
    if (QFileInfo::exists(beside) || (folder.isDir() && folder.isWritable()))
        return beside;
    // The folder itself is made by the first write.
    const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return config.filePath(QStringLiteral("tenmado/") + fileName);
}
