#include "launcher/config_location.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString fileName = QStringLiteral("MadoList.ini");
}

QString launcherFilePath(const QString& programFolder) {
    const QString beside = QDir(programFolder).filePath(fileName);
    const QFileInfo folder(programFolder);
    // A file already there is used even in a folder its user may not add to: saving then
    // writes the file in place instead of replacing it.
    if (QFileInfo::exists(beside) || (folder.isDir() && folder.isWritable()))
        return beside;
    // The folder itself is made by the first write.
    const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return config.filePath(QStringLiteral("tenmado/") + fileName);
}
