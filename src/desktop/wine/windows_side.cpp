#include "wine/windows_side.h"

#include "icons/regular_file.h"
#include "wine/shell_link.h"
#include "wine/wine_prefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

namespace {

constexpr int iconToolMs = 3000;
// A shortcut is a few kilobytes; anything far larger is not one worth reading whole.
constexpr qint64 largestShortcut = 1 << 20;

bool isProgram(const WindowsPath& path) {
    return !path.names.isEmpty() && wine::isWindowsProgramName(path.names.last());
}

// The first icon file of those wrestool writes one after another: its header counts its
// pictures, and the last picture ends the file.
QByteArray firstIconFile(const QByteArray& bytes) {
    const auto u16 = [&](qsizetype at) {
        return qFromLittleEndian<quint16>(bytes.constData() + at);
    };
    const auto u32 = [&](qsizetype at) {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    if (bytes.size() < 6 || u16(0) != 0 || u16(2) != 1)
        return {};
    const qsizetype count = u16(4);
    if (count == 0 || 6 + 16 * count > bytes.size())
        return {};
    qint64 end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        end = qMax(end, qint64(u32(entry + 12)) + u32(entry + 8));
    }
    return end <= bytes.size() ? bytes.left(end) : QByteArray();
}

} // namespace

namespace wine {

Reading read(const QString& text) {
    const std::optional<WindowsPath> windows = readWindowsPath(text);
    if (!windows)
        return {text, std::nullopt};
    if (isProgram(*windows) && !isInstalled())
        return {{}, Opened::windowsProgramWithoutWine};
    const std::optional<QString> local = WinePrefix::current().localPath(*windows);
    if (!local) {
        const bool share = windows->root == WindowsPath::Root::share;
        return {{}, share ? Opened::unmappedShare : Opened::unmappedDrive};
    }
    return {*local, std::nullopt};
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

Opened start(const QString& path, const QString& folder) {
    if (!isInstalled())
        return Opened::windowsProgramWithoutWine;
    WindowsPath driveC;
    driveC.drive = QLatin1Char('C');
    const std::optional<QString> inC = WinePrefix::current().localPath(driveC);
    QStringList arguments{QStringLiteral("start")};
    if (inC)
        arguments << QStringLiteral("/d") << QStringLiteral("C:\\");
    arguments << QStringLiteral("/unix") << path;
    const QString workingFolder = inC ? *inC : folder;
    // Detached: Wine's start returns at once, and nothing of ours waits on it.
    if (!QProcess::startDetached(QStringLiteral("wine"), arguments, workingFolder))
        return Opened::couldNotStart;
    return Opened::started;
}

QString shortcutTarget(const QString& path) {
    const std::optional<QByteArray> bytes = icons::readRegular(path, largestShortcut);
    if (!bytes)
        return {};
    const ShellLink link = readShellLink(*bytes);
    if (!link.targetPath.isEmpty()) {
        const QString target = linuxPath(link.targetPath);
        if (!target.isEmpty() && QFileInfo::exists(target))
            return target;
    }
    if (link.relativePath.isEmpty())
        return {};
    // Relative to the shortcut's folder, spelt the Windows way.
    QString relative = link.relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString target =
        QDir::cleanPath(QFileInfo(path).absolutePath() + QLatin1Char('/') + relative);
    return QFileInfo::exists(target) ? target : QString();
}

QByteArray programIcon(const QString& path) {
    // The tool would wait on a FIFO, or read a device without end, until it is stopped.
    if (!icons::openRegular(path))
        return {};
    QProcess wrestool;
    wrestool.setStandardInputFile(QProcess::nullDevice());
    wrestool.setStandardErrorFile(QProcess::nullDevice());
    // Type 14 is a group of icons; extracted, each group comes out as a whole icon file.
    wrestool.start(
        QStringLiteral("wrestool"),
        {QStringLiteral("--extract"), QStringLiteral("--type=14"), QStringLiteral("--"), path});
    if (!wrestool.waitForStarted(iconToolMs))
        return {};
    if (!wrestool.waitForFinished(iconToolMs)) {
        wrestool.kill();
        wrestool.waitForFinished(-1);
        return {};
    }
    if (wrestool.exitStatus() != QProcess::NormalExit || wrestool.exitCode() != 0)
        return {};
    return firstIconFile(wrestool.readAllStandardOutput());
}

QString entryText(const QString& chosen) {
    if (!isWindowsProgramName(chosen))
        return chosen;
    return WinePrefix::current().windowsPath(chosen).value_or(chosen);
}

} // namespace wine
