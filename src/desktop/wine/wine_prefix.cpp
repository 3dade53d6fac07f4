#include "wine/wine_prefix.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The entry of `folder` that Windows would take for `name`: the one spelt so, else the first
// that differs only in case, else nothing.
std::optional<QString> entryFor(const QString& folder, const QString& name) {
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}

QString existingFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

} // namespace

WinePrefix WinePrefix::current() {
    const QString named = qEnvironmentVariable("WINEPREFIX");
    if (QDir::isAbsolutePath(named))
        return WinePrefix(QDir::cleanPath(named));
    return WinePrefix(QDir::homePath() + QStringLiteral("/.wine"));
}

std::optional<QString> WinePrefix::rootOf(const WindowsPath& path) const {
    const QString devices = m_folder + QStringLiteral("/dosdevices");
    QString root;
    if (path.root == WindowsPath::Root::drive) {
        // Wine writes the letters in lower case.
        root = existingFolder(devices + QLatin1Char('/') + path.drive.toLower() + QLatin1Char(':'));
        if (root.isEmpty())
            root = existingFolder(devices + QLatin1Char('/') + path.drive + QLatin1Char(':'));
    } else {
        const QString shares = devices + QStringLiteral("/unc");
        const std::optional<QString> server = entryFor(shares, path.server);
        const QString serverFolder = shares + QLatin1Char('/') + server.value_or(QString());
        const std::optional<QString> share =
            server ? entryFor(serverFolder, path.share) : std::nullopt;
        if (share)
            root = existingFolder(serverFolder + QLatin1Char('/') + *share);
    }
    if (root.isEmpty())
        return std::nullopt;
    return root;
}

std::optional<QString> WinePrefix::localPath(const WindowsPath& path) const {
    if (path.flaw != WindowsPath::Flaw::none)
        return std::nullopt;
    const std::optional<QString> root = rootOf(path);
    if (!root)
        return std::nullopt;
    QString local = *root == QLatin1String("/") ? QString() : *root;
    bool found = true;
    for (const QString& name : path.names) {
        const std::optional<QString> entry =
            found ? entryFor(local.isEmpty() ? QStringLiteral("/") : local, name) : std::nullopt;
        found = entry.has_value();
        local += QLatin1Char('/') + entry.value_or(name);
    }
    return local.isEmpty() ? QStringLiteral("/") : local;
}

std::optional<QString> WinePrefix::windowsSpelling(const QString& localFile) const {
    if (std::optional<QString> near = windowsPath(localFile))
        return near;
    const QString file = QFileInfo(localFile).canonicalFilePath();
    if (file.isEmpty() || file.contains(QLatin1Char('\\')))
        return std::nullopt;
    for (char c = 'a'; c <= 'z'; ++c) {
        const QString root = existingFolder(m_folder + QStringLiteral("/dosdevices/") +
                                            QLatin1Char(c) + QLatin1Char(':'));
        if (root == QLatin1String("/"))
            return QString(QChar(QLatin1Char(c)).toUpper()) + QLatin1Char(':') +
                   QString(file).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return std::nullopt;
}

std::optional<QString> WinePrefix::windowsPath(const QString& localFile) const {
    const QString file = QFileInfo(localFile).canonicalFilePath();
    if (file.isEmpty())
        return std::nullopt;
    QString closest;
    QChar letter;
    for (char c = 'a'; c <= 'z'; ++c) {
        const QString root = existingFolder(m_folder + QStringLiteral("/dosdevices/") +
                                            QLatin1Char(c) + QLatin1Char(':'));
        if (root.isEmpty() || root == QLatin1String("/") || root.size() <= closest.size() ||
            !file.startsWith(root + QLatin1Char('/')))
            continue;
        closest = root;
        letter = QLatin1Char(c);
    }
    if (closest.isEmpty())
        return std::nullopt;
    WindowsPath path;
    path.drive = letter.toUpper();
    path.names = file.mid(closest.size() + 1).split(QLatin1Char('/'));
    // A Linux name holding a backslash has no Windows spelling.
    for (const QString& name : path.names) {
        if (name.contains(QLatin1Char('\\')))
            return std::nullopt;
    }
    return path.text();
}
