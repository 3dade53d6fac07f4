#include "gio/gio_library.h" // before any Qt header: GIO has struct members named `signals`

#include "gio/file_icons.h"

#include "desktop/shell.h"
#include "gio/shell_target.h"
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
#include <QStyle>

#include <sys/stat.h>

namespace {

constexpr int side = 16;
// A desktop entry is a few kilobytes; anything far larger is not one worth reading whole.
constexpr qint64 largestEntry = 1 << 20;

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
    QImageReader reader(path);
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
    if (QFileInfo(path).size() > largestEntry)
        return {};
    GKeyFile* keys = g_key_file_new();
    gchar* icon = nullptr;
    if (g_key_file_load_from_file(keys, QFile::encodeName(path).constData(), G_KEY_FILE_NONE,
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
    gchar*** groups =
        gio().g_desktop_app_info_search(QFileInfo(program).fileName().toUtf8().constData());
    QString entryPath;
    for (gchar*** group = groups; group && *group; ++group) {
        for (gchar** id = *group; *id && entryPath.isEmpty(); ++id) {
            GDesktopAppInfo* entry = gio().g_desktop_app_info_new(*id);
            if (!entry)
                continue;
            if (canonical(gio().g_app_info_get_executable(applicationOf(entry))) == wanted)
                entryPath = QFile::decodeName(gio().g_desktop_app_info_get_filename(entry));
            gio().g_object_unref(entry);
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
            return lookUp(shell::findTarget(program, Shell::workingFolder()));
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

// What a file's icon was drawn from: the same file, unchanged, gives the same icon.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const QString& path) {
        FileStamp stamp;
        struct stat st {};
        if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &st) != 0)
            return stamp;
        stamp = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        return stamp;
    }

    bool operator==(const FileStamp& o) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               same(modified, o.modified) && same(changed, o.changed);
    }
};

struct CachedIcon {
    QString location;
    // Addresses, and files on other computers, have no file here; their (absent) icon never
    // changes.
    bool onDisk = false;
    FileStamp stamp;
    QPixmap icon;
};

QHash<QString, CachedIcon>& fileIcons() {
    static QHash<QString, CachedIcon> icons;
    return icons;
}

// A new theme, or a new place to look for themes, may change every icon.
void forgetIconsOfOtherThemes() {
    static QString drawnWith;
    const QString key = themeKey();
    if (key == drawnWith)
        return;
    drawnWith = key;
    themeIcons().clear();
    fileIcons().clear();
}

} // namespace

namespace shell {

QPixmap fileIcon16(const QString& path) {
    forgetIconsOfOtherThemes();
    const auto cached = fileIcons().constFind(path);
    if (cached != fileIcons().constEnd() &&
        (!cached->onDisk || FileStamp::of(cached->location) == cached->stamp))
        return cached->icon;
    // A Windows path is looked at where the Wine prefix puts it; where it puts it nowhere,
    // the entry names nothing to draw.
    const ShellTarget target = findTarget(wine::linuxPath(path), Shell::workingFolder());
    CachedIcon entry;
    entry.location = target.location;
    entry.icon = lookUp(target);
    switch (target.kind) {
    case ShellTarget::Kind::address:
    case ShellTarget::Kind::otherHost:
        break;
    case ShellTarget::Kind::missing:
        // Something may yet appear by that name.
        fileIcons().remove(path);
        return entry.icon;
    default:
        entry.onDisk = true;
        entry.stamp = FileStamp::of(target.location);
        break;
    }
    fileIcons().insert(path, entry);
    return entry.icon;
}

} // namespace shell
