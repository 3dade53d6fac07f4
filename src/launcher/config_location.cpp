#include "launcher/config_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

#include <unistd.h>

namespace {

const QString fileName = QStringLiteral("MadoList.ini");
const QString ownName = QStringLiteral("tenmado/") + fileName;

// Installed programs live here; a save beside them would change every user's list, or fail.
constexpr std::array systemFolders{"/usr",    "/bin", "/sbin", "/lib",  "/lib32", "/lib64",
                                   "/libx32", "/etc", "/opt",  "/boot", "/snap"};

bool writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool portable(const QFileInfo& folder, const QFileInfo& file) {
    const QString real = folder.canonicalFilePath();
    return !real.isEmpty() && !isSystemFolder(real) && folder.isDir() &&
           writable(folder.filePath()) && (!file.isFile() || writable(file.filePath()));
}

// The first list a system folder of the configuration ($XDG_CONFIG_DIRS) holds. A relative
// folder there names no place of its own, as for $XDG_CONFIG_HOME.
QString sharedStartingList() {
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation).mid(1);
    for (const QString& folder : folders) {
        if (QDir::isRelativePath(folder))
            continue;
        const QString path = QDir(folder).filePath(ownName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace

QString configHome() {
    const QString given = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (!given.isEmpty() && QDir::isAbsolutePath(given))
        return QDir::cleanPath(given);
    return QDir::homePath() + QStringLiteral("/.config");
}

bool isSystemFolder(const QString& folder) {
    for (const char* system : systemFolders) {
        const QLatin1String root(system);
        if (folder == root || folder.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

LauncherFile launcherFile(const QString& programFolder) {
    const QString beside = QDir(programFolder).filePath(fileName);
    // Anything else in the list's place (a folder, a FIFO) is the portable copy's own doing:
    // its save is refused and says so, rather than going quietly elsewhere.
    const QFileInfo file(beside);
    if ((file.exists() || file.isSymLink()) && portable(QFileInfo(programFolder), file))
        return {beside, beside};
    // The folder itself is made by the first save.
    const QString own = QDir(configHome()).filePath(ownName);
    if (QFileInfo::exists(own))
        return {own, own};
    if (file.isFile())
        return {beside, own};
    const QString shared = sharedStartingList();
    return {shared.isEmpty() ? own : shared, own};
}

QString launcherFilePath(const QString& programFolder) {
    return launcherFile(programFolder).savePath;
}
