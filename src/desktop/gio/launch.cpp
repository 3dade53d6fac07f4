#include "gio/gio_library.h" // before any Qt header: GIO has struct members named `signals`

#include "gio/launch.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A start that failed, as the system and as GLib's spawn say it, and what the user is told.
struct StartError {
    int error;
    int spawnError;
    Opened opened;
};

constexpr StartError startErrors[] = {
    {ENOENT, G_SPAWN_ERROR_NOENT, Opened::notFound},
    {ENOTDIR, G_SPAWN_ERROR_NOTDIR, Opened::notFound},
    {ENAMETOOLONG, G_SPAWN_ERROR_NAMETOOLONG, Opened::notFound},
    {ELOOP, G_SPAWN_ERROR_LOOP, Opened::notFound},
    {EACCES, G_SPAWN_ERROR_ACCES, Opened::notAllowed},
    {EPERM, G_SPAWN_ERROR_PERM, Opened::notAllowed},
};

Opened forSpawnError(int code) {
    if (code == G_SPAWN_ERROR_CHDIR)
        return Opened::folderNotFound;
    for (const StartError& e : startErrors) {
        if (e.spawnError == code)
            return e.opened;
    }
    return Opened::couldNotStart;
}

// Takes the error.
Opened forError(GError* error) {
    Opened result = Opened::couldNotStart;
    if (error->domain == G_SPAWN_ERROR)
        result = forSpawnError(error->code);
    else if (g_error_matches(error, gio::library().g_io_error_quark(), G_IO_ERROR_NOT_FOUND))
        result = Opened::notFound;
    else if (g_error_matches(error, gio::library().g_io_error_quark(), G_IO_ERROR_NOT_SUPPORTED))
        result = Opened::noApplication;
    else if (g_error_matches(error, gio::library().g_io_error_quark(),
                             G_IO_ERROR_PERMISSION_DENIED))
        result = Opened::notAllowed;
    g_error_free(error);
    return result;
}

// Runs in the started program's process between fork and exec, where only async-signal-safe
// calls are allowed. GIO has no working-folder parameter; this is where one fits.
void enterFolder(gpointer folder) {
    if (chdir(static_cast<const char*>(folder)) != 0) {
        // The folder was checked just before; if it vanished since, the inherited one will do.
    }
}

bool namesOwnFolder(GDesktopAppInfo* entry) {
    gchar* path = gio::library().g_desktop_app_info_get_string(entry, G_KEY_FILE_DESKTOP_KEY_PATH);
    const bool named = path && *path;
    g_free(path);
    return named;
}

// `uri` may be empty: a desktop entry started on its own.
Opened launch(GAppInfo* app, const QByteArray& uri, const QString& folder) {
    GList* uris =
        uri.isEmpty() ? nullptr : g_list_append(nullptr, const_cast<char*>(uri.constData()));
    GAppLaunchContext* context = gio::library().g_app_launch_context_new();
    QByteArray dir = QFile::encodeName(folder);
    GError* error = nullptr;
    gboolean launched;
    if (GDesktopAppInfo* entry = gio::desktopEntryOf(app)) {
        const bool inFolder = !folder.isEmpty() && !namesOwnFolder(entry);
        if (inFolder)
            gio::library().g_app_launch_context_setenv(context, "PWD", dir.constData());
        // No G_SPAWN_DO_NOT_REAP_CHILD: GLib then starts the program as a grandchild, which
        // init adopts and reaps.
        launched = gio::library().g_desktop_app_info_launch_uris_as_manager(
            entry, uris, context, G_SPAWN_SEARCH_PATH, inFolder ? enterFolder : nullptr, dir.data(),
            nullptr, nullptr, &error);
    } else {
        launched = gio::library().g_app_info_launch_uris(app, uris, context, &error);
    }
    gio::library().g_object_unref(context);
    g_list_free(uris);
    return launched ? Opened::started : forError(error);
}

// errno of a failed start, as the reason the user is told.
Opened forStartError(int error) {
    for (const StartError& e : startErrors) {
        if (e.error == error)
            return e.opened;
    }
    return Opened::couldNotStart;
}

// What the started program's process reports back when it could not become the program.
struct StartFailure {
    bool inFolder; // entering the working folder failed, not the start itself
    int error;
};

void report(int pipe, StartFailure failure) {
    while (write(pipe, &failure, sizeof failure) < 0 && errno == EINTR) {
    }
}

// Runs between fork and exec, where only async-signal-safe calls are allowed. The program
// keeps standard input, output and error and nothing else of ours; every other descriptor is
// closed by the exec, the report pipe among them, so an empty report means it started.
[[noreturn]] void becomeProgram(char* const argv[], char* const environment[], const char* folder,
                                int descriptorLimit, int reportPipe) {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < descriptorLimit; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (folder && chdir(folder) != 0) {
        report(reportPipe, {true, errno});
        _exit(127);
    }
    // execve, never execvp: a file the kernel cannot run fails with ENOEXEC here instead of
    // being handed to /bin/sh as a list of commands.
    execve(argv[0], argv, environment);
    report(reportPipe, {false, errno});
    _exit(127);
}

// Waits for the child that starts the program to end, then reads what the program's start
// reported: nothing when it started, its failure otherwise.
Opened outcome(pid_t child, int reportPipe) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    StartFailure failure{};
    ssize_t got;
    while ((got = read(reportPipe, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(reportPipe);
    if (got != sizeof failure)
        return Opened::started;
    return failure.inFolder ? Opened::folderNotFound : forStartError(failure.error);
}

// The program is our grandchild: its parent ends at once and init adopts it, so nothing here
// waits on the program and it never becomes a zombie of ours.
Opened spawnProgram(const QString& path, const QString& folder) {
    QByteArray file = QFile::encodeName(path);
    const QByteArray dir = QFile::encodeName(folder);
    char* argv[] = {file.data(), nullptr};
    gchar** environment = g_get_environ();
    if (!folder.isEmpty())
        environment = g_environ_setenv(environment, "PWD", dir.constData(), TRUE);
    // Everything the child needs is made here: after fork it may not allocate.
    rlimit limit{};
    const int descriptorLimit = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                                    ? int(limit.rlim_cur)
                                    : 65536;
    const char* workIn = folder.isEmpty() ? nullptr : dir.constData();
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) {
        g_strfreev(environment);
        return forStartError(errno);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(reportPipe[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0)
            becomeProgram(argv, environment, workIn, descriptorLimit, reportPipe[1]);
        if (grandchild < 0)
            report(reportPipe[1], {false, errno});
        _exit(0);
    }
    const int forkError = errno;
    close(reportPipe[1]);
    g_strfreev(environment);
    if (child < 0) {
        close(reportPipe[0]);
        return forStartError(forkError);
    }
    return outcome(child, reportPipe[0]);
}

Opened openAddress(const QString& address, const QString& folder) {
    if (!gio::loadLibrary())
        return Opened::noDesktopLibrary;
    const QByteArray uri = address.toUtf8();
    GAppInfo* app =
        gio::library().g_app_info_get_default_for_uri_scheme(g_uri_peek_scheme(uri.constData()));
    if (!app)
        return Opened::noAddressApplication;
    const Opened result = launch(app, uri, folder);
    gio::library().g_object_unref(app);
    return result;
}

Opened openWithHandler(const ShellTarget& target, const QString& folder) {
    GAppInfo* app = gio::library().g_app_info_get_default_for_type(
        target.contentType.toUtf8().constData(), FALSE);
    if (!app)
        return Opened::noApplication;
    gchar* uri =
        g_filename_to_uri(QFile::encodeName(target.location).constData(), nullptr, nullptr);
    const Opened result = uri ? launch(app, QByteArray(uri), folder) : Opened::notFound;
    g_free(uri);
    gio::library().g_object_unref(app);
    return result;
}

bool findsProgram(const gchar* name) {
    gchar* found = name && *name ? g_find_program_in_path(name) : nullptr;
    const bool installed = found != nullptr;
    g_free(found);
    return installed;
}

// Why GIO would not take the entry as an application: a link to an address or file, which is
// opened (never run); an application whose program is not installed; or no application at all.
Opened openOtherEntry(const QString& path, const QString& folder) {
    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(keys, QFile::encodeName(path).constData(), G_KEY_FILE_NONE,
                                   &error)) {
        g_key_file_free(keys);
        return forError(error);
    }
    const auto value = [keys](const char* key) {
        gchar* text = g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
        const QString result = QString::fromUtf8(text);
        g_free(text);
        return result;
    };
    const QString type = value(G_KEY_FILE_DESKTOP_KEY_TYPE);
    const QString tryExec = value(G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
    gchar** argv = nullptr;
    const bool parsed = g_shell_parse_argv(value(G_KEY_FILE_DESKTOP_KEY_EXEC).toUtf8().constData(),
                                           nullptr, &argv, nullptr);
    const bool programMissing = (!tryExec.isEmpty() && !findsProgram(tryExec.toUtf8())) ||
                                (parsed && !findsProgram(argv[0]));
    g_strfreev(argv);
    const QString url = value(G_KEY_FILE_DESKTOP_KEY_URL);
    g_key_file_free(keys);

    if (type == QLatin1String(G_KEY_FILE_DESKTOP_TYPE_LINK) && !url.isEmpty()) {
        const ShellTarget linked = gio::findTarget(url, folder);
        switch (linked.kind) {
        case ShellTarget::Kind::address:
        case ShellTarget::Kind::otherHost:
        case ShellTarget::Kind::missing:
            return gio::openTarget(linked, folder);
        default:
            return openWithHandler(linked, folder);
        }
    }
    if (type == QLatin1String(G_KEY_FILE_DESKTOP_TYPE_APPLICATION) && programMissing)
        return Opened::notFound;
    return Opened::couldNotStart;
}

Opened openDesktopEntry(const QString& path, const QString& folder) {
    GDesktopAppInfo* entry =
        gio::library().g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData());
    if (!entry)
        return openOtherEntry(path, folder);
    const Opened result = launch(gio::applicationOf(entry), {}, folder);
    gio::library().g_object_unref(entry);
    return result;
}

} // namespace

namespace gio {

Opened openTarget(const ShellTarget& target, const QString& folder) {
    switch (target.kind) {
    case ShellTarget::Kind::missing:
        return Opened::notFound;
    case ShellTarget::Kind::unreadable:
        return Opened::notAllowed;
    case ShellTarget::Kind::address:
        return openAddress(target.location, folder);
    case ShellTarget::Kind::otherHost:
        return Opened::otherHost;
    case ShellTarget::Kind::desktopEntry:
        return openDesktopEntry(target.location, folder);
    case ShellTarget::Kind::program:
        return spawnProgram(target.location, folder);
    case ShellTarget::Kind::folder:
    case ShellTarget::Kind::document:
        return openWithHandler(target, folder);
    case ShellTarget::Kind::unexamined:
        // Nothing opens without GIO: even a program is told from a document by the content
        // type GIO gives.
        return Opened::noDesktopLibrary;
    }
    return Opened::couldNotStart;
}

} // namespace gio
