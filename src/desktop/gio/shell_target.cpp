#include "gio/gio_library.h" // before any Qt header: GIO has struct members named `signals`

#include "gio/shell_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = ShellTarget::Kind;

QString fromFilename(const char* name) {
    return QFile::decodeName(QByteArray(name));
}

// The scheme when `file` reads as an address, nullptr when it reads as a path. A single letter
// is a drive letter from an entry written elsewhere, never a scheme.
const char* addressScheme(const QString& file) {
    if (file.startsWith(QLatin1Char('/')))
        return nullptr;
    const char* scheme = g_uri_peek_scheme(file.toUtf8().constData());
    return scheme && std::strlen(scheme) > 1 ? scheme : nullptr;
}

QString programOnPath(const QString& name) {
    gchar* found = g_find_program_in_path(QFile::encodeName(name).constData());
    QString path = found ? fromFilename(found) : QString();
    g_free(found);
    return path;
}

QString resolvedPath(const QString& file, const QString& folder) {
    if (QDir::isAbsolutePath(file))
        return file;
    const QString inFolder = QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(file);
    if (file.contains(QLatin1Char('/')) || QFileInfo::exists(inFolder))
        return inFolder;
    const QString onPath = programOnPath(file);
    return onPath.isEmpty() ? inFolder : onPath;
}

// Whether the kernel runs the file by itself, going by its first bytes: an ELF executable, or a
// script that names its interpreter with "#!". Any other file handed to execvp would be run by
// /bin/sh, so a text document marked executable would run as commands. A file we may execute
// but not read cannot be looked into and is left to the kernel, which refuses anything else.
bool runsByItself(const QString& path) {
    const int fd =
        open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES;
    char start[4] = {};
    struct stat st {};
    ssize_t got = -1;
    // The name was a regular file when GIO looked; it may have been swapped for a FIFO since.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        while ((got = read(fd, start, sizeof start)) < 0 && errno == EINTR) {
        }
    }
    close(fd);
    return (got >= 4 && std::memcmp(start,
                                    "\x7f"
                                    "ELF",
                                    4) == 0) ||
           (got >= 2 && start[0] == '#' && start[1] == '!');
}

Kind kindOfRegularFile(GFileInfo* info, const char* contentType, const QString& path) {
    if (gio::library().g_content_type_is_a(contentType, "application/x-desktop"))
        return Kind::desktopEntry;
    // An executable bit alone does not make a program: whole disks copied from other systems
    // mark every photo and every note executable, and those should open in their handlers.
    const bool mayExecute =
        gio::library().g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE);
    return mayExecute && runsByItself(path) ? Kind::program : Kind::document;
}

ShellTarget inspect(const QString& path) {
    if (!gio::loadLibrary())
        return {Kind::unexamined, path, {}};
    ShellTarget target{Kind::missing, path, {}};
    GFile* file = gio::library().g_file_new_for_path(QFile::encodeName(path).constData());
    GError* error = nullptr;
    // GIO sniffs the content of regular files only; FIFOs and devices get an inode/ type
    // from their mode, so a FIFO is never opened here.
    GFileInfo* info = gio::library().g_file_query_info(file,
                                                       G_FILE_ATTRIBUTE_STANDARD_TYPE
                                                       "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
                                                       "," G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE,
                                                       G_FILE_QUERY_INFO_NONE, nullptr, &error);
    gio::library().g_object_unref(file);
    if (!info) {
        if (g_error_matches(error, gio::library().g_io_error_quark(), G_IO_ERROR_PERMISSION_DENIED))
            target.kind = Kind::unreadable;
        g_error_free(error);
        return target;
    }
    const char* contentType = gio::library().g_file_info_get_content_type(info);
    target.contentType = QString::fromUtf8(contentType ? contentType : "application/octet-stream");
    const QByteArray type = target.contentType.toUtf8();
    switch (gio::library().g_file_info_get_file_type(info)) {
    case G_FILE_TYPE_DIRECTORY:
        target.kind = Kind::folder;
        break;
    case G_FILE_TYPE_REGULAR:
        target.kind = kindOfRegularFile(info, type.constData(), path);
        break;
    default:
        target.kind = Kind::document;
        break;
    }
    gio::library().g_object_unref(info);
    return target;
}

// The local path a file: address names, and whether it names another computer instead.
QString uriPath(const QString& file, bool* elsewhere) {
    gchar* host = nullptr;
    gchar* local = g_filename_from_uri(file.toUtf8().constData(), &host, nullptr);
    // GLib gives the path whatever the host, and the same path here is another file.
    *elsewhere = host && *host && g_ascii_strcasecmp(host, "localhost") != 0;
    const QString path = local && !*elsewhere ? fromFilename(local) : QString();
    g_free(host);
    g_free(local);
    return path;
}

// What the text of an entry names, before anything on disk is looked at.
struct Named {
    // nothing: the text is empty, or a file: address GLib does not read.
    enum class As { nothing, path, address, otherHost };
    As as = As::nothing;
    QString path;
};

Named namedBy(const QString& file, const QString& folder) {
    if (file.isEmpty())
        return {};
    const char* scheme = addressScheme(file);
    if (!scheme)
        return {Named::As::path, resolvedPath(file, folder)};
    if (std::strcmp(scheme, "file") != 0)
        return {Named::As::address, {}};
    bool elsewhere = false;
    const QString path = uriPath(file, &elsewhere);
    if (elsewhere)
        return {Named::As::otherHost, {}};
    return path.isEmpty() ? Named{} : Named{Named::As::path, path};
}

} // namespace

namespace gio {

ShellTarget findTarget(const QString& file, const QString& folder) {
    const Named named = namedBy(file, folder);
    switch (named.as) {
    case Named::As::path:
        return inspect(named.path);
    case Named::As::address:
        return {Kind::address, file, {}};
    case Named::As::otherHost:
        return {Kind::otherHost, file, {}};
    case Named::As::nothing:
        break;
    }
    return {};
}

QString localPath(const QString& file, const QString& folder) {
    const Named named = namedBy(file, folder);
    return named.as == Named::As::path ? named.path : QString();
}

} // namespace gio
