/*
 * Maps paths between Wine's drive letters and shares and the Linux file system, looking at the
 * disk on each call and storing nothing but the prefix folder. Towards Linux, a path without a
 * flaw has its drive or share resolved to a real folder, then its names are followed one by one
 * from there; the result carries both the path and the candidates of an ambiguous short name, and
 * the two public lookups each hand out one half. Towards Windows, the canonical file is compared
 * with the folder behind each drive link, and the remainder is respelt with backslashes.
 */
#include "wine/wine_prefix.h"

#include "wine/short_name.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The entry of `folder` that Windows would take for `name`: the one spelt so, else the first
// that differs only in case, else nothing.
std::optional<QString> entryFor(const QString& folder, const QString& name) {
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    // Sorted by name, so that where "Foo" and "FOO" both exist and "foo" is asked for, the choice
    // does not hang on the order the file system lists them in.
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}

// The long names of `folder` that `shortName` may stand for.
QStringList shortNameFits(const QString& folder, const QString& shortName) {
    QStringList fits;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (wine::mayBeShortNameOf(shortName, entry))
            fits << entry;
    }
    return fits;
}

// Links are resolved here because callers compare the result with "/" and with canonical file
// paths; an unresolved dosdevices link would match neither. Empty for a missing path or one that
// is no folder.
QString existingFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

} // namespace

WinePrefix WinePrefix::current() {
    const QString named = qEnvironmentVariable("WINEPREFIX");
    // An unset, empty or relative WINEPREFIX fails this test and falls through to the home folder.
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
        // Without a server this is only the shares folder and a slash, but it is then never
        // searched, as `share` stays empty too.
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
    const std::optional<Walk> walk = walked(path);
    return walk ? std::optional(walk->local) : std::nullopt;
}

// An empty list does not mean the path was found: an unmapped drive, a flawed path and a missing
// name give one as well.
QStringList WinePrefix::shortNameChoices(const WindowsPath& path) const {
    const std::optional<Walk> walk = walked(path);
    return walk ? walk->choices : QStringList();
}

std::optional<WinePrefix::Walk> WinePrefix::walked(const WindowsPath& path) const {
    if (path.flaw != WindowsPath::Flaw::none)
        return std::nullopt;
    const std::optional<QString> root = rootOf(path);
    if (!root)
        return std::nullopt;
    // A root of "/" is passed as an empty string, since each step appends a slash and a name:
    // "home" then gives "/home", not "//home". With no names to append it stays empty, and is
    // turned back into "/" below.
    Walk walk = walkFrom(*root == QLatin1String("/") ? QString() : *root, path.names);
    if (walk.local.isEmpty())
        walk.local = QStringLiteral("/");
    return walk;
}

// Each name in turn as Windows finds it; once one is not there, the rest are kept as spelt.
WinePrefix::Walk WinePrefix::walkFrom(QString local, const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString folder = local.isEmpty() ? QStringLiteral("/") : local;
        std::optional<QString> entry = entryFor(folder, names[i]);
        // Tried only after the plain lookup, so an entry really called "PROGRA~1" wins over long
        // names it might stand for.
        if (!entry && wine::isShortName(names[i])) {
            const QStringList rest = names.mid(i + 1);
            QStringList fits = shortNameFits(folder, names[i]);
            // Of several, the one the rest of the path is found in, where only one has it.
            if (fits.size() > 1) {
                QStringList leading;
                for (const QString& fit : fits) {
                    // Follows the remaining names below each candidate by the same rules, further
                    // short names included. With nothing left to follow, each existing candidate
                    // passes and the name stays ambiguous.
                    if (QFileInfo::exists(walkFrom(local + QLatin1Char('/') + fit, rest).local))
                        leading << fit;
                }
                // When none or several lead on, `fits` is left whole, so the caller is offered
                // each candidate.
                if (leading.size() == 1)
                    fits = leading;
            }
            if (fits.size() > 1) {
                Walk unsure = keptAsSpelt(local, names.mid(i));
                unsure.choices = fits;
                return unsure;
            }
            if (fits.size() == 1)
                entry = fits.first();
        }
        if (!entry)
            return keptAsSpelt(local, names.mid(i));
        // Appends the spelling found on disk, which the next lookup needs on a case-sensitive file
        // system.
        local += QLatin1Char('/') + *entry;
    }
    return {local, {}};
}

WinePrefix::Walk WinePrefix::keptAsSpelt(QString local, const QStringList& names) {
    for (const QString& name : names)
        local += QLatin1Char('/') + name;
    return {local, {}};
}

std::optional<QString> WinePrefix::windowsSpelling(const QString& localFile) const {
    if (std::optional<QString> near = windowsPath(localFile))
        return near;
    const QString file = QFileInfo(localFile).canonicalFilePath();
    // Checked again because an empty result from windowsPath may itself be due to a backslash in a
    // name.
    if (file.isEmpty() || file.contains(QLatin1Char('\\')))
        return std::nullopt;
    for (char c = 'a'; c <= 'z'; ++c) {
        const QString root = existingFolder(m_folder + QStringLiteral("/dosdevices/") +
                                            QLatin1Char(c) + QLatin1Char(':'));
        // The file's leading slash becomes the backslash after the colon. Of several such drives
        // the first letter is used.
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
        // The longest root wins, and of equal ones the earlier letter. The added slash keeps a
        // root ending in "drive_c" from claiming files under "drive_c2".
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
    // Skips the root and its slash: with root "/p/drive_c" (10 characters), "/p/drive_c/a/b.exe"
    // is cut at 11, leaving "a" and "b.exe".
    path.names = file.mid(closest.size() + 1).split(QLatin1Char('/'));
    // A Linux name holding a backslash has no Windows spelling.
    for (const QString& name : path.names) {
        if (name.contains(QLatin1Char('\\')))
            return std::nullopt;
    }
    return path.text();
}
