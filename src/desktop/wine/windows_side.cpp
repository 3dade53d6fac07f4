#include "wine/windows_side.h"
#include "wine/windows_root.h"

#include "icons/regular_file.h"
#include "profile/codepage.h"
#include "profile/profile_file.h"
#include "wine/program_bits.h"
#include "wine/shell_link.h"
#include "wine/watched_process.h"
#include "wine/wine_prefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include <memory>

namespace {

constexpr int iconToolMs = 3000;
// How often a wait for the icon tool looks whether it is to stop.
constexpr int iconToolBeatMs = 50;
// A shortcut is a few kilobytes; anything far larger is not one worth reading whole.
constexpr qint64 largestShortcut = 1 << 20;

// A shortcut is no program: what it leads to says whether Wine is needed.
bool isProgram(const WindowsPath& path) {
    return !path.names.isEmpty() && wine::isWindowsProgramName(path.names.last()) &&
           !path.names.last().endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

// The length of the icon file at the start of `bytes`, of those wrestool writes one after
// another: its header counts its pictures, and the last picture ends the file. 0 when the
// bytes start no whole icon file.
qsizetype iconFileLength(QByteArrayView bytes) {
    const auto u16 = [&](qsizetype at) {
        return qFromLittleEndian<quint16>(bytes.constData() + at);
    };
    const auto u32 = [&](qsizetype at) {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    if (bytes.size() < 6 || u16(0) != 0 || u16(2) != 1)
        return 0;
    const qsizetype count = u16(4);
    if (count == 0 || 6 + 16 * count > bytes.size())
        return 0;
    qint64 end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        end = qMax(end, qint64(u32(entry + 12)) + u32(entry + 8));
    }
    return end <= bytes.size() ? qsizetype(end) : 0;
}

// The `index`th icon file of those wrestool wrote; empty when there are fewer. It may pad a
// file with zeros, so the next starts where the next header does.
QByteArray nthIconFile(const QByteArray& bytes, int index) {
    static constexpr char header[] = {0, 0, 1, 0};
    qsizetype at = 0;
    for (int i = 0; at >= 0; ++i) {
        const qsizetype length = iconFileLength(QByteArrayView(bytes).sliced(at));
        if (length == 0)
            return {};
        if (i == index)
            return bytes.mid(at, length);
        at = QByteArrayView(bytes).indexOf(QByteArrayView(header, sizeof header), at + length);
    }
    return {};
}

// Waits for the tool to end, for at most the tool's time and while nobody asks it to stop.
bool finished(QProcess& tool, const std::stop_token& stop) {
    for (int waited = 0; waited < iconToolMs && !stop.stop_requested(); waited += iconToolBeatMs) {
        if (tool.waitForFinished(iconToolBeatMs))
            return true;
    }
    return tool.state() == QProcess::NotRunning;
}

// The first bytes of the program at `path`, enough to tell its kind; nothing for what is no
// regular file, which is never read.
QByteArray programHead(const QString& path) {
    const std::unique_ptr<QFile> file = icons::openRegular(path);
    return file ? file->read(wine::programHeadSize) : QByteArray();
}

// Where a program is started on both sides: the Windows folder and its Linux path.
struct Folder {
    QString windows;
    QString local;
};

// The shortcut's own folder where it is an existing folder of the prefix, else C:\.
std::optional<Folder> startFolder(const QString& named) {
    const WinePrefix prefix = WinePrefix::current();
    for (const QString& text : {named, QStringLiteral("C:\\")}) {
        const std::optional<WindowsPath> windows = wine::readWindowsPath(text);
        const std::optional<QString> local = windows ? prefix.localPath(*windows) : std::nullopt;
        if (local && QFileInfo(*local).isDir())
            return Folder{windows->text(), *local};
    }
    return std::nullopt;
}

} // namespace

namespace wine {

Reading read(const QString& text) {
    const std::optional<WindowsPath> windows = readWindowsPath(text);
    if (!windows)
        return {text, std::nullopt};
    if (windows->flaw == WindowsPath::Flaw::leavesRoot)
        return {{}, Opened::leavesWindowsDrive};
    if (windows->flaw == WindowsPath::Flaw::invalid)
        return {{}, Opened::invalidWindowsPath};
    const bool installed = isInstalled();
    if (isProgram(*windows) && !installed)
        return {{}, Opened::windowsProgramWithoutWine};
    if (!windows->names.isEmpty() && !windowsViewerFor(windows->names.last()).isEmpty() &&
        !installed)
        return {{}, Opened::windowsFileWithoutWine};
    const WinePrefix prefix = WinePrefix::current();
    const std::optional<QString> local = prefix.localPath(*windows);
    if (local && !prefix.shortNameChoices(*windows).isEmpty())
        return {{}, Opened::ambiguousShortName};
    if (!local) {
        if (windows->root == WindowsPath::Root::share)
            return {{}, Opened::unmappedShare};
        return {{}, installed ? Opened::unmappedDrive : Opened::unmappedDriveWithoutWine};
    }
    return {*local, std::nullopt};
}

QString systemProgram(const QString& name) {
    static const QRegularExpression bare(QStringLiteral("^[^\\\\/:\\x00-\\x1F]+$"));
    if (!bare.match(name).hasMatch() || name.startsWith(QLatin1Char('.')))
        return {};
    // Only what Windows itself would start there: a Linux file is never picked up by name.
    if (name.contains(QLatin1Char('.')) && !isWindowsProgramName(name) &&
        windowsViewerFor(name).isEmpty())
        return {};
    // Without an extension, Windows tries those of its programs in turn.
    const QStringList extensions =
        name.contains(QLatin1Char('.'))
            ? QStringList{QString()}
            : QStringList{QStringLiteral(".com"), QStringLiteral(".exe"), QStringLiteral(".bat")};
    const WinePrefix prefix = WinePrefix::current();
    // Wine's start is a 32-bit program where the prefix holds both halves, and to those the
    // system folder is the one of 32-bit programs.
    const std::optional<QString> wow64 =
        prefix.localPath(*readWindowsPath(QStringLiteral("C:\\WINDOWS\\SYSWOW64")));
    const QString system = wow64 && QFileInfo(*wow64).isDir()
                               ? QStringLiteral("C:\\WINDOWS\\SYSWOW64\\")
                               : QStringLiteral("C:\\WINDOWS\\SYSTEM32\\");
    for (const QString& folder : {system, QStringLiteral("C:\\WINDOWS\\")}) {
        for (const QString& extension : extensions) {
            const std::optional<WindowsPath> path = readWindowsPath(folder + name + extension);
            const std::optional<QString> local = path ? prefix.localPath(*path) : std::nullopt;
            if (local && QFileInfo(*local).isFile())
                return *local;
        }
    }
    return {};
}

QStringList shortNameChoices(const QString& text) {
    const std::optional<WindowsPath> windows = readWindowsPath(text);
    return windows ? WinePrefix::current().shortNameChoices(*windows) : QStringList();
}

QString linuxPath(const QString& text) {
    const std::optional<WindowsPath> windows = readWindowsPath(text);
    if (!windows)
        return text;
    return WinePrefix::current().localPath(*windows).value_or(QString());
}

bool isInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty();
}

Opened start(const QString& path, const StartIn& how, std::function<void()> failed) {
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty())
        return Opened::windowsProgramWithoutWine;
    const ProgramBits bits = programBits(programHead(path), path);
    if (needs32BitWine(bits) && !has32BitWine(wine))
        return Opened::windowsProgramWithout32BitWine;
    const std::optional<Folder> folder = startFolder(how.folder);
    QStringList arguments{QStringLiteral("start")};
    if (folder)
        arguments << QStringLiteral("/d") << folder->windows;
    arguments << QStringLiteral("/unix") << path << splitCommandLine(how.arguments);
    // A screen saver opened on its own shows itself, as its "open" does on Windows.
    if (how.arguments.isEmpty() && path.endsWith(QLatin1String(".scr"), Qt::CaseInsensitive))
        arguments << QStringLiteral("/S");
    // Wine's start returns once the program runs, or with a status of its own where Wine
    // found no way to run it, which is told as a start that failed.
    const auto ended = [failed = std::move(failed)](int status) {
        if (status != 0 && failed)
            failed();
    };
    if (!startWatched(wine, arguments, folder ? folder->local : QDir::rootPath(), ended))
        return Opened::couldNotStart;
    return Opened::started;
}

std::optional<ShellLink> readShortcut(const QString& path) {
    const std::optional<QByteArray> bytes = icons::readRegular(path, largestShortcut);
    if (!bytes)
        return std::nullopt;
    return readShellLink(*bytes);
}

QString shortcutTarget(const QString& path, QStringList* lookedAt) {
    const std::optional<ShellLink> link = readShortcut(path);
    if (!link)
        return {};
    if (!link->targetPath.isEmpty()) {
        const QString target = linuxPath(link->targetPath);
        if (!target.isEmpty() && lookedAt)
            *lookedAt << target;
        if (!target.isEmpty() && QFileInfo::exists(target))
            return target;
    }
    if (link->relativePath.isEmpty())
        return {};
    // Relative to the shortcut's folder, spelt the Windows way.
    QString relative = link->relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString target =
        QDir::cleanPath(QFileInfo(path).absolutePath() + QLatin1Char('/') + relative);
    if (lookedAt)
        *lookedAt << target;
    return QFileInfo::exists(target) ? target : QString();
}

Opened openInViewer(const QString& path, std::function<void()> failed) {
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty())
        return Opened::windowsFileWithoutWine;
    // A control panel item is a program's library, of the program's bits.
    const ProgramBits bits = programBits(programHead(path), path);
    if (path.endsWith(QLatin1String(".cpl"), Qt::CaseInsensitive) && needs32BitWine(bits) &&
        !has32BitWine(wine))
        return Opened::windowsProgramWithout32BitWine;
    const std::optional<QString> spelt = WinePrefix::current().windowsSpelling(path);
    if (!spelt)
        return Opened::unmappedDrive;
    const std::optional<Folder> folder = startFolder({});
    const auto ended = [failed = std::move(failed)](int status) {
        if (status != 0 && failed)
            failed();
    };
    if (!startWatched(wine, {windowsViewerFor(path), *spelt},
                      folder ? folder->local : QDir::rootPath(), ended))
        return Opened::couldNotStart;
    return Opened::started;
}

Shortcut followShortcut(const QString& path) {
    Shortcut shortcut{{{}, Opened::notFound}, {}};
    const std::optional<ShellLink> link = readShortcut(path);
    if (!link)
        return shortcut;
    shortcut.startIn = {link->workingFolder, link->arguments};
    if (!link->targetPath.isEmpty()) {
        shortcut.target = read(link->targetPath);
        if (!shortcut.target.stop && QFileInfo::exists(shortcut.target.path))
            return shortcut;
        // A target that may not be followed is never looked for elsewhere.
        if (shortcut.target.stop == Opened::leavesWindowsDrive ||
            shortcut.target.stop == Opened::invalidWindowsPath)
            return shortcut;
    }
    if (link->relativePath.isEmpty() || link->relativePath.contains(QChar(0)))
        return shortcut;
    // Relative to the shortcut's folder, spelt the Windows way.
    QString relative = link->relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString target =
        QDir::cleanPath(QFileInfo(path).absolutePath() + QLatin1Char('/') + relative);
    if (QFileInfo::exists(target))
        shortcut.target = {target, std::nullopt};
    return shortcut;
}

QString internetShortcutAddress(const QString& path) {
    const std::optional<QByteArray> bytes = icons::readRegular(path, largestShortcut);
    if (!bytes)
        return {};
    return codepage::fromCp932(profile::readValue(*bytes, "InternetShortcut", "URL")).trimmed();
}

QString shortcutIconFile(const QString& path, const ShellLink& link) {
    // Names made of the Windows side's variables ("%SystemRoot%\\...") say nothing here.
    if (link.iconLocation.isEmpty() || link.iconLocation.contains(QLatin1Char('%')))
        return {};
    if (readWindowsPath(link.iconLocation))
        return linuxPath(link.iconLocation);
    QString relative = link.iconLocation;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QFileInfo(path).absoluteDir().filePath(relative));
}

std::optional<QByteArray> programIcon(const QString& path, int index, std::stop_token stop) {
    // The tool would wait on a FIFO, or read a device without end, until it is stopped.
    if (!icons::openRegular(path))
        return QByteArray();
    QProcess wrestool;
    wrestool.setStandardInputFile(QProcess::nullDevice());
    wrestool.setStandardErrorFile(QProcess::nullDevice());
    // Type 14 is a group of icons; extracted, each group comes out as a whole icon file.
    QStringList arguments{QStringLiteral("--extract"), QStringLiteral("--type=14")};
    if (index < 0)
        arguments << QStringLiteral("--name=%1").arg(-qint64(index));
    arguments << QStringLiteral("--") << path;
    wrestool.start(QStringLiteral("wrestool"), arguments);
    if (!wrestool.waitForStarted(iconToolMs))
        return std::nullopt;
    if (!finished(wrestool, stop)) {
        wrestool.kill();
        wrestool.waitForFinished(-1);
        return std::nullopt;
    }
    if (wrestool.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    // It says no more than that there are no icons where it ends in failure.
    if (wrestool.exitCode() != 0)
        return QByteArray();
    return nthIconFile(wrestool.readAllStandardOutput(), qMax(index, 0));
}

QString entryText(const QString& chosen) {
    if (!isWindowsProgramName(chosen))
        return chosen;
    // The spelling is built from the file's canonical path, so a program picked through a link is
    // stored under its real location.
    return WinePrefix::current().windowsPath(chosen).value_or(chosen);
}

} // namespace wine
