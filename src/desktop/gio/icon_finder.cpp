#include "gio/gio_library.h" // before any Qt header: GIO has struct members named `signals`

#include "gio/icon_finder.h"

#include "desktop/shell.h"
#include "gio/shell_target.h"
#include "icons/regular_file.h"
#include "wine/windows_side.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <memory>
#include <optional>

namespace {

constexpr int side = 16;
// A desktop entry is a few kilobytes; anything far larger is not one worth reading whole.
constexpr qint64 largestEntry = 1 << 20;

// What one look needs to know and gathers on its way.
struct Look {
    qreal ratio;
    std::stop_token stop;
    QList<IconSource> others;
    bool failed = false;

    int pixels() const { return qRound(side * ratio); }
    void lookedAt(const QString& location) { others.append({location, FileStamp::of(location)}); }
};

FoundIcon picture(const QImage& image) {
    FoundIcon found;
    found.picture = image;
    return found;
}

FoundIcon themed(const QString& name, bool orGeneric) {
    FoundIcon found;
    found.themeName = name;
    found.generic = orGeneric;
    return found;
}

FoundIcon genericIcon() {
    return themed(gio::genericProgramIconName(), true);
}

bool isEmpty(const FoundIcon& found) {
    return found.picture.isNull() && found.themeName.isEmpty() && !found.generic;
}

QImage onSquare(const QImage& image, const Look& look) {
    return gio::onSquare(image, look.ratio);
}

// Of the pictures in an icon file, the smallest that is not smaller than the square.
QImage bestPicture(QImageReader& reader, const Look& look) {
    const int wanted = look.pixels();
    QImage best;
    for (int i = 0; i < qMax(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.isNull())
            continue;
        const bool bestTooSmall = best.isNull() || best.width() < wanted;
        if (bestTooSmall ? image.width() > best.width()
                         : image.width() >= wanted && image.width() < best.width())
            best = image;
    }
    return best;
}

QImage pictureIcon(const QString& path, const Look& look) {
    const std::unique_ptr<QFile> file = icons::openRegular(path);
    if (!file)
        return {};
    // The name's suffix still helps tell the format, where the content alone cannot.
    QImageReader reader(file.get(), QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoTransform(true);
    // Only icon files hold one picture per size; an animation's frames are not worth reading.
    if (reader.format() == "ico" && reader.imageCount() > 1)
        return onSquare(bestPicture(reader, look), look);
    // Vector pictures and large photos are decoded straight at the size they are shown at.
    // Palette pictures are not: decoded scaled, a one-colour palette comes out as the same
    // pattern, and they are small to decode whole anyway.
    const QSize full = reader.size();
    const QImage::Format format = reader.imageFormat();
    const bool palette = format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
                         format == QImage::Format_Indexed8;
    if (full.isValid() && !palette && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(full.scaled(look.pixels(), look.pixels(), Qt::KeepAspectRatio));
    return onSquare(reader.read(), look);
}

// An entry's Icon: an absolute path to a picture, or a name in the icon theme. Entries often
// give the name with a file extension, which theme lookups do not expect.
FoundIcon namedIcon(QString name, const Look& look, bool orGeneric) {
    if (QDir::isAbsolutePath(name)) {
        const FoundIcon found = picture(pictureIcon(name, look));
        return found.picture.isNull() && orGeneric ? genericIcon() : found;
    }
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        if (name.endsWith(QLatin1String(extension)))
            name.chop(4);
    }
    if (name.isEmpty())
        return orGeneric ? genericIcon() : FoundIcon();
    return themed(name, orGeneric);
}

FoundIcon entryIcon(const QString& path, const Look& look, bool orGeneric = false) {
    const std::optional<QByteArray> bytes = icons::readRegular(path, largestEntry);
    GKeyFile* keys = g_key_file_new();
    gchar* icon = nullptr;
    if (bytes && g_key_file_load_from_data(keys, bytes->constData(), gsize(bytes->size()),
                                           G_KEY_FILE_NONE, nullptr))
        icon = g_key_file_get_locale_string(keys, G_KEY_FILE_DESKTOP_GROUP,
                                            G_KEY_FILE_DESKTOP_KEY_ICON, nullptr, nullptr);
    g_key_file_free(keys);
    const QString name = QString::fromUtf8(icon).trimmed();
    g_free(icon);
    return namedIcon(name, look, orGeneric);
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

// Without an icon theme (a bare window manager) the generic icon still shows, so a program
// always shows some icon.
FoundIcon programIcon(const QString& path, const Look& look) {
    const QString entry = installedEntryFor(path);
    return entry.isEmpty() ? genericIcon() : entryIcon(entry, look, true);
}

FoundIcon lookUp(const ShellTarget& target, Look& look);

bool isShortcut(const QString& path) {
    return path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

// The icon an icon file holds, or the `index`th of those a Windows program's or library's
// resources hold; empty where there is none, and also where its tool failed.
FoundIcon windowsIcon(const QString& path, int index, Look& look) {
    if (path.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive))
        return picture(pictureIcon(path, look));
    std::optional<QByteArray> icon = wine::programIcon(path, index, look.stop);
    if (!icon) {
        look.failed = true;
        return {};
    }
    QBuffer buffer(&*icon);
    QImageReader reader(&buffer, "ico");
    return picture(icon->isEmpty() ? QImage() : onSquare(bestPicture(reader, look), look));
}

// A Windows program shows the first icon of its own resources, a shortcut the icon its own
// setting names or else its target's icon, and either the generic program icon where there is
// none to show.
FoundIcon windowsProgramIcon(const QString& path, Look& look) {
    QString program = path;
    if (isShortcut(path)) {
        if (const std::optional<ShellLink> link = wine::readShortcut(path)) {
            const QString own = wine::shortcutIconFile(path, *link);
            if (!own.isEmpty()) {
                look.lookedAt(own);
                const FoundIcon found = windowsIcon(own, link->iconIndex, look);
                if (!isEmpty(found))
                    return found;
            }
        }
        QStringList candidates;
        program = wine::shortcutTarget(path, &candidates);
        for (const QString& candidate : candidates)
            look.lookedAt(candidate);
        // A shortcut to a shortcut is not followed further.
        if (!program.isEmpty() && !wine::isWindowsProgramName(program))
            return lookUp(gio::findTarget(program, Shell::workingFolder()), look);
    }
    const FoundIcon found = isShortcut(program) ? FoundIcon() : windowsIcon(program, 0, look);
    return isEmpty(found) ? genericIcon() : found;
}

FoundIcon lookUp(const ShellTarget& target, Look& look) {
    switch (target.kind) {
    case ShellTarget::Kind::desktopEntry:
        return entryIcon(target.location, look);
    case ShellTarget::Kind::program:
        if (wine::isWindowsProgramName(target.location))
            return windowsProgramIcon(target.location, look);
        return programIcon(target.location, look);
    case ShellTarget::Kind::document:
        if (wine::isWindowsProgramName(target.location))
            return windowsProgramIcon(target.location, look);
        if (target.contentType.startsWith(QLatin1String("image/")))
            return picture(pictureIcon(target.location, look));
        return {};
    default:
        return {};
    }
}

} // namespace

namespace gio {

FoundIcon findIcon(const QString& path, qreal ratio, std::stop_token stop) {
    const QString folder = Shell::workingFolder();
    // A Windows path is looked at where the Wine prefix puts it; where it puts it nowhere,
    // the entry names nothing to draw.
    const QString mapped = wine::linuxPath(path);
    const ShellTarget target = findTarget(mapped, folder);
    Look look{ratio, std::move(stop), {}};
    FoundIcon found = lookUp(target, look);
    found.failed = look.failed;
    found.others = look.others;
    switch (target.kind) {
    case ShellTarget::Kind::missing:    // something may yet appear by that name
    case ShellTarget::Kind::unexamined: // GIO may load in another start
    case ShellTarget::Kind::address:
    case ShellTarget::Kind::otherHost:
        break;
    default:
        found.location = target.location;
        found.stamp = FileStamp::of(target.location);
        break;
    }
    return found;
}

QString genericProgramIconName() {
    return QStringLiteral("application-x-executable");
}

// Scaled smoothly, so pictures of any shape keep their proportions.
QImage onSquare(const QImage& image, qreal ratio) {
    if (image.isNull())
        return {};
    const int pixels = qRound(side * ratio);
    // Scaled in full colour: Qt scales a 1-bit picture into a black and white pattern.
    QImage fitted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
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
    return square;
}

} // namespace gio
