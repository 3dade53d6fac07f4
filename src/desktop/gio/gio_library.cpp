#include "gio/gio_library.h"

#include <QByteArray>
#include <QFileInfo>

#include <cstdio>

#include <dlfcn.h>

namespace {

// libgio brings libgobject with it. Kept to itself: nothing loaded later binds to its symbols.
constexpr const char* libraryName = "libgio-2.0.so.0";

GioFunctions functions;
const GioFunctions* loaded = nullptr;
bool tried = false;

// Says why, once: dlerror() names the file and what it lacks.
bool unavailable(void* library) {
    std::fprintf(stderr, "tenmado: %s; files, programs and addresses cannot be opened\n",
                 dlerror());
    if (library)
        dlclose(library);
    return false;
}

// A function called only here, while loading, or nullptr.
template <typename Function> Function* resolved(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

// The program looks only at local files. GIO's other file systems are reached through daemons
// on the session bus, which GIO would start for the first file looked at, and whose connection
// ends the whole process when that bus goes away. The choice is made once, for the life of the
// process; programs started later see the environment as it was.
void useLocalFilesOnly(void* library) {
    auto* defaultVfs = resolved<GVfs*()>(library, "g_vfs_get_default");
    if (!defaultVfs)
        return;
    const QByteArray before = qgetenv("GIO_USE_VFS");
    const bool wasSet = qEnvironmentVariableIsSet("GIO_USE_VFS");
    qputenv("GIO_USE_VFS", "local");
    defaultVfs();
    if (wasSet)
        qputenv("GIO_USE_VFS", before);
    else
        qunsetenv("GIO_USE_VFS");
}

// Where GIO finds the session bus without being told: then it would use one.
bool sessionBusKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void dropSessionBus(GDBusConnection* bus, gboolean, GError*, gpointer) {
    functions.g_object_unref(bus);
}

// GIO's own connection to the session bus (starting a program announces it there) ends the
// whole process when the bus goes away. The program holds that connection from the start, with
// the ending turned off, until the bus goes; one GIO makes after that lives only for the moment
// of a start.
void keepSessionBusFromEndingUs(void* library) {
    auto* busGet = resolved<decltype(g_bus_get_sync)>(library, "g_bus_get_sync");
    auto* setExitOnClose = resolved<decltype(g_dbus_connection_set_exit_on_close)>(
        library, "g_dbus_connection_set_exit_on_close");
    auto* connect = resolved<decltype(g_signal_connect_data)>(library, "g_signal_connect_data");
    if (!busGet || !setExitOnClose || !connect || !sessionBusKnown())
        return;
    GDBusConnection* bus = busGet(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return;
    setExitOnClose(bus, FALSE);
    connect(bus, "closed", G_CALLBACK(dropSessionBus), nullptr, nullptr, GConnectFlags(0));
}

bool load() {
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return unavailable(nullptr);
#define TENMADO_GIO_RESOLVE(name)                                                                  \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, #name));            \
    if (!functions.name)                                                                           \
        return unavailable(library);
    TENMADO_GIO_FUNCTIONS(TENMADO_GIO_RESOLVE)
#undef TENMADO_GIO_RESOLVE
    useLocalFilesOnly(library);
    keepSessionBusFromEndingUs(library);
    // Never unloaded: GIO keeps threads and type registrations of its own.
    loaded = &functions;
    return true;
}

} // namespace

namespace gio {

bool loadLibrary() {
    if (!loaded && !tried) {
        tried = true;
        load();
    }
    return loaded != nullptr;
}

const GioFunctions& library() {
    return functions;
}

} // namespace gio
