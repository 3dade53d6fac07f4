#include "gio/gio_library.h" // before any Qt header: GIO has struct members named `signals`

#include "gio/file_icons.h"

#include "desktop/shell.h"
#include "gio/shell_target.h"
#include "icons/icon_cache.h"
#include "icons/regular_file.h"
#include "wine/windows_side.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

constexpr int side = 16;
// A desktop entry is a few kilobytes; anything far larger is not one worth reading whole.
constexpr qint64 largestEntry = 1 << 20;
constexpr int saveDelayMs = 1000;

qreal pixelRatio() {
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

// Scaled to fit, smoothly, and centred, so pictures of any shape keep their proportions.
QPixmap onSquare(const QImage& picture) {
    if (picture.isNull())
        return {};
    const qreal ratio = pixelRatio();
    const int pixels = qRound(side * ratio);
    // Scaled in full colour: Qt scales a 1-bit picture into a black and white pattern.
    QImage fitted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Counted in the square's own pixels: an icon made for a dense screen keeps its ratio
    // through the scaling and would otherwise cover only part of the square.
    fitted.setDevicePixelRatio(1);
    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((pixels - fitted.width()) / 2, (pixels - fitted.height()) / 2, fitted);
    painter.end();
    square.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(square);
}

QPixmap onSquare(const QIcon& icon) {
    if (icon.isNull())
        return {};
    return onSquare(icon.pixmap(QSize(side, side), pixelRatio()).toImage());
}

// Of the pictures in an icon file, the smallest that is not smaller than the square.
QImage bestPicture(QImageReader& reader) {
    const int wanted = qRound(side * pixelRatio());
    QImage best;
    for (int i = 0; i < qMax(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage picture = reader.read();
        if (picture.isNull())
            continue;
        const bool bestTooSmall = best.isNull() || best.width() < wanted;
        if (bestTooSmall ? picture.width() > best.width()
                         : picture.width() >= wanted && picture.width() < best.width())
            best = picture;
    }
    return best;
}

QPixmap pictureIcon(const QString& path) {
    const std::unique_ptr<QFile> file = icons::openRegular(path);
    if (!file)
        return {};
    // The name's suffix still helps tell the format, where the content alone cannot.
    QImageReader reader(file.get(), QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoTransform(true);
    // Only icon files hold one picture per size; an animation's frames are not worth reading.
    if (reader.format() == "ico" && reader.imageCount() > 1)
        return onSquare(bestPicture(reader));
    // Vector pictures and large photos are decoded straight at the size they are shown at.
    // Palette pictures are not: decoded scaled, a one-colour palette comes out as the same
    // pattern, and they are small to decode whole anyway.
    const QSize full = reader.size();
    const QImage::Format format = reader.imageFormat();
    const bool palette = format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
                         format == QImage::Format_Indexed8;
    if (full.isValid() && !palette && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const int pixels = qRound(side * pixelRatio());
        reader.setScaledSize(full.scaled(pixels, pixels, Qt::KeepAspectRatio));
    }
    return onSquare(reader.read());
}

// What the icons depend on besides their files: the themes, where themes are looked for, and
// the screen's resolution.
QString themeKey() {
    return QIcon::themeName() + QLatin1Char('\n') + QIcon::fallbackThemeName() + QLatin1Char('\n') +
           QIcon::themeSearchPaths().join(QLatin1Char(':')) + QLatin1Char('\n') +
           QString::number(pixelRatio());
}

// A theme lookup walks every size folder of every theme in the chain, thousands of file
// system calls for one name: each name is looked up once per theme.
QHash<QString, QPixmap>& themeIcons() {
    static QHash<QString, QPixmap> icons;
    return icons;
}

QPixmap themeIcon(const QString& name, const QIcon& fallback = {}) {
    auto found = themeIcons().constFind(name);
    if (found != themeIcons().constEnd())
        return *found;
    const QPixmap icon = onSquare(QIcon::fromTheme(name, fallback));
    themeIcons().insert(name, icon);
    return icon;
}

// An entry's Icon: an absolute path to a picture, or a name in the icon theme. Entries often
// give the name with a file extension, which theme lookups do not expect.
QPixmap namedIcon(QString name) {
    if (QDir::isAbsolutePath(name))
        return QFileInfo(name).isFile() ? pictureIcon(name) : QPixmap();
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        if (name.endsWith(QLatin1String(extension)))
            name.chop(4);
    }
    return name.isEmpty() ? QPixmap() : themeIcon(name);
}

QPixmap entryIcon(const QString& path) {
    const std::optional<QByteArray> bytes = icons::readRegular(path, largestEntry);
    if (!bytes)
        return {};
    GKeyFile* keys = g_key_file_new();
    gchar* icon = nullptr;
    if (g_key_file_load_from_data(keys, bytes->constData(), gsize(bytes->size()), G_KEY_FILE_NONE,
                                  nullptr))
        icon = g_key_file_get_locale_string(keys, G_KEY_FILE_DESKTOP_GROUP,
                                            G_KEY_FILE_DESKTOP_KEY_ICON, nullptr, nullptr);
    g_key_file_free(keys);
    const QString name = QString::fromUtf8(icon).trimmed();
    g_free(icon);
    return namedIcon(name);
}

QString canonical(const char* program) {
    gchar* found = program && *program ? g_find_program_in_path(program) : nullptr;
    const QString path =
        found ? QFileInfo(QFile::decodeName(found)).canonicalFilePath() : QString();
    g_free(found);
    return path;
}

// The installed desktop entry whose Exec starts `program`. GIO's own search index already holds
// the base name of every entry's program, so only the few entries it names are read.
QString installedEntryFor(const QString& program) {
    const QString wanted = QFileInfo(program).canonicalFilePath();
    gchar*** groups = gio::library().g_desktop_app_info_search(
        QFileInfo(program).fileName().toUtf8().constData());
    QString entryPath;
    for (gchar*** group = groups; group && *group; ++group) {
        for (gchar** id = *group; *id && entryPath.isEmpty(); ++id) {
            GDesktopAppInfo* entry = gio::library().g_desktop_app_info_new(*id);
            if (!entry)
                continue;
            if (canonical(gio::library().g_app_info_get_executable(gio::applicationOf(entry))) ==
                wanted)
                entryPath =
                    QFile::decodeName(gio::library().g_desktop_app_info_get_filename(entry));
            gio::library().g_object_unref(entry);
        }
        g_strfreev(*group);
    }
    g_free(groups);
    return entryPath;
}

// Without an icon theme (a bare window manager) the style's picture stands in, so a program
// always shows some icon.
QPixmap programIcon(const QString& path) {
    const QString entry = installedEntryFor(path);
    if (!entry.isEmpty()) {
        const QPixmap icon = entryIcon(entry);
        if (!icon.isNull())
            return icon;
    }
    return themeIcon(QStringLiteral("application-x-executable"),
                     QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
}

QPixmap windowsProgramIcon(const QString& path);

QPixmap lookUp(const ShellTarget& target) {
    switch (target.kind) {
    case ShellTarget::Kind::desktopEntry:
        return entryIcon(target.location);
    case ShellTarget::Kind::program:
        if (wine::isWindowsProgramName(target.location))
            return windowsProgramIcon(target.location);
        return programIcon(target.location);
    case ShellTarget::Kind::document:
        if (wine::isWindowsProgramName(target.location))
            return windowsProgramIcon(target.location);
        if (target.contentType.startsWith(QLatin1String("image/")))
            return pictureIcon(target.location);
        return {};
    default:
        return {};
    }
}

// A Windows program shows the first icon of its own resources, a shortcut its target's icon,
// and either the generic program icon where there is none to show.
QPixmap windowsProgramIcon(const QString& path) {
    QString program = path;
    if (path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive)) {
        program = wine::shortcutTarget(path);
        // A shortcut to a shortcut is not followed further.
        if (!program.isEmpty() && !wine::isWindowsProgramName(program))
            return lookUp(gio::findTarget(program, Shell::workingFolder()));
    }
    QByteArray icon = program.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive)
                          ? QByteArray()
                          : wine::programIcon(program);
    QBuffer buffer(&icon);
    QImageReader reader(&buffer, "ico");
    const QPixmap drawn = icon.isEmpty() ? QPixmap() : onSquare(bestPicture(reader));
    if (!drawn.isNull())
        return drawn;
    return themeIcon(QStringLiteral("application-x-executable"),
                     QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
}

// What, besides the themes' names, the icons depend on: the theme folders (a theme installed
// or updated changes its folder) and the folders of desktop entries (a program's entry added or
// removed). Looked at once per pass of the event loop, so the launcher's rows share one look.
QByteArray folderStamps() {
    static QByteArray stamps;
    static bool fresh = false;
    if (fresh)
        return stamps;
    QStringList folders;
    const QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName(),
                             QStringLiteral("hicolor")};
    for (const QString& base : QIcon::themeSearchPaths()) {
        if (base.startsWith(QLatin1Char(':')))
            continue;
        folders << base;
        for (const QString& theme : themes) {
            if (!theme.isEmpty())
                folders << base + QLatin1Char('/') + theme;
        }
    }
    folders << QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    stamps.clear();
    for (const QString& folder : folders) {
        const FileStamp stamp = FileStamp::of(folder);
        stamps += QFile::encodeName(folder) + ' ' +
                  (stamp.exists ? QByteArray::number(qint64(stamp.modified.tv_sec)) + '.' +
                                      QByteArray::number(qint64(stamp.modified.tv_nsec))
                                : QByteArray("-")) +
                  '\n';
    }
    if (qApp) {
        fresh = true;
        QTimer::singleShot(0, qApp, [] { fresh = false; });
    }
    return stamps;
}

IconCache& iconCache() {
    static IconCache cache = [] {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        return IconCache(folder.isEmpty() ? QString() : folder + QStringLiteral("/tenmado/icons"));
    }();
    return cache;
}

// A new theme, or a new place to look for themes, may change every icon.
void useEnvironment(IconCache& cache) {
    static QByteArray names;
    static QByteArray folders;
    const QByteArray nowNames = themeKey().toUtf8();
    const QByteArray nowFolders = folderStamps();
    if (nowNames == names && nowFolders == folders)
        return;
    // Qt reads a theme's index once; a theme updated in place is read afresh.
    if (!folders.isEmpty() && nowFolders != folders)
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
    names = nowNames;
    folders = nowFolders;
    themeIcons().clear();
    cache.setEnvironment(names + '\n' + folders);
}

// Written once the showing that looked the icons up is over; a lost write costs only time.
void saveSoon(IconCache& cache) {
    static bool pending = false;
    if (pending || !cache.hasUnsavedChanges())
        return;
    if (!qApp) {
        cache.save();
        return;
    }
    pending = true;
    QTimer::singleShot(saveDelayMs, qApp, [&cache] {
        pending = false;
        cache.save();
    });
}

} // namespace

namespace gio {

QPixmap fileIcon16(const QString& path) {
    const QString folder = Shell::workingFolder();
    // A Windows path is looked at where the Wine prefix puts it; where it puts it nowhere,
    // the entry names nothing to draw.
    const QString mapped = wine::linuxPath(path);
    // Addresses and missing files have no icon: telling so needs no GIO.
    const QString location = localPath(mapped, folder);
    const FileStamp stamp = FileStamp::of(location);
    if (!stamp.exists)
        return {};
    IconCache& cache = iconCache();
    useEnvironment(cache);
    if (const std::optional<QPixmap> kept = cache.find(path, location, stamp))
        return *kept;
    const ShellTarget target = findTarget(mapped, folder);
    const QPixmap icon = lookUp(target);
    switch (target.kind) {
    case ShellTarget::Kind::missing:    // something may yet appear by that name
    case ShellTarget::Kind::unexamined: // GIO may load in another start
    case ShellTarget::Kind::address:
    case ShellTarget::Kind::otherHost:
        return icon;
    default:
        break;
    }
    cache.insert(path, target.location, FileStamp::of(target.location), icon);
    saveSoon(cache);
    return icon;
}

std::optional<QPixmap> lastFileIcon16(const QString& path) {
    return iconCache().lastGiven(path);
}

} // namespace gio
