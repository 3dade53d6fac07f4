#include "launcher/config_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QString fileName = QStringLiteral("MadoList.ini");

bool writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

LauncherFile launcherFile(const QString& programFolder) {
    const QString beside = QDir(programFolder).filePath(fileName);
    // The folder itself is made by the first save.
    const QString own =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("tenmado/") + fileName);
    const QFileInfo folder(programFolder);
    const bool folderWritable = folder.isDir() && writable(programFolder);
    // Anything else in the file's place (a folder, a FIFO) is refused by the save itself.
    const QFileInfo file(beside);
    if (file.exists() || file.isSymLink()) {
        if (!file.isFile() || (folderWritable && writable(beside)))
            return {beside, beside};
        return {QFileInfo::exists(own) ? own : beside, own};
    }
    if (folderWritable)
        return {beside, beside};
    return {own, own};
}

QString launcherFilePath(const QString& programFolder) {
    return launcherFile(programFolder).savePath;
}
