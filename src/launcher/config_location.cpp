#include "launcher/config_location.h"

#include "profile/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <array>
#include <cstdio>

namespace {

const QString fileName = QStringLiteral("MadoList.ini");
const QString ownName = QStringLiteral("tenmado/") + fileName;

// Installed programs live here; a save beside them would change every user's list, or fail.
constexpr std::array systemFolders{"/usr",    "/bin", "/sbin", "/lib",  "/lib32", "/lib64",
                                   "/libx32", "/etc", "/opt",  "/boot", "/snap"};

bool inUsersFolder(const QString& folder) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    return !real.isEmpty() && !isSystemFolder(real) && QFileInfo(real).isDir();
}

// A list beside the program stays there when a save can replace it as it is: in its own
// folder, which for a link is the folder of the list it points to, and keeping its owner. A
// list shared with others that the user may write but not keep as theirs is not taken over.
bool portable(const QString& programFolder, const QString& list) {
    return inUsersFolder(programFolder) &&
           inUsersFolder(QFileInfo(filereplace::target(list)).absolutePath()) &&
           filereplace::mayReplace(list);
}

// Every save makes the user's copy from the starting list, so one that cannot be read would
// refuse them all: it is passed over as if it were not there, and the user hears of it once.
bool readable(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return true;
    static QSet<QString> told;
    if (!told.contains(path)) {
        told.insert(path);
        std::fprintf(stderr,
                     "tenmado: passing over the starting list %s, which cannot be read (%s)\n",
                     qPrintable(path), qPrintable(file.errorString()));
    }
    return false;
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
        if (QFileInfo(path).isFile() && readable(path))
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
    if ((file.exists() || file.isSymLink()) && portable(programFolder, beside))
        return {beside, beside, {}};
    const QString broken = file.isSymLink() && !file.exists() ? beside : QString();
    // The folder itself is made by the first save.
    const QString own = QDir(configHome()).filePath(ownName);
    if (QFileInfo::exists(own))
        return {own, own, broken};
    if (file.isFile() && readable(beside))
        return {beside, own, {}};
    const QString shared = sharedStartingList();
    return {shared.isEmpty() ? own : shared, own, broken};
}

QString launcherFilePath(const QString& programFolder) {
    return launcherFile(programFolder).savePath;
}
