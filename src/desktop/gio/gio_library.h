#pragma once

#include <gio/gio.h> // before any Qt header: GIO has struct members named `signals`

#include <gio/gdesktopappinfo.h>

// GIO, with the GObject it is built on, is loaded when it is first needed rather than by the
// dynamic loader at start: it brings half a dozen libraries the bar has no use for. GLib itself
// is linked as usual (Qt loads it anyway), so only the functions of GIO and GObject are called
// through here, each typed by its own declaration. A call that bypasses the table does not
// link: the program does not link GIO or GObject. Their macros that call functions (G_IO_ERROR,
// G_IS_..., the casts, the G_TYPE_... ones) are such calls too.
#define TENMADO_GIO_FUNCTIONS(X)                                                                   \
    X(g_object_unref)                                                                              \
    X(g_type_check_instance_is_a)                                                                  \
    X(g_io_error_quark)                                                                            \
    X(g_content_type_is_a)                                                                         \
    X(g_content_type_can_be_executable)                                                            \
    X(g_file_new_for_path)                                                                         \
    X(g_file_query_info)                                                                           \
    X(g_file_info_get_attribute_boolean)                                                           \
    X(g_file_info_get_content_type)                                                                \
    X(g_file_info_get_file_type)                                                                   \
    X(g_app_launch_context_new)                                                                    \
    X(g_app_launch_context_setenv)                                                                 \
    X(g_app_info_launch_uris)                                                                      \
    X(g_app_info_get_default_for_type)                                                             \
    X(g_app_info_get_default_for_uri_scheme)                                                       \
    X(g_app_info_get_executable)                                                                   \
    X(g_desktop_app_info_get_type)                                                                 \
    X(g_desktop_app_info_new)                                                                      \
    X(g_desktop_app_info_new_from_filename)                                                        \
    X(g_desktop_app_info_get_filename)                                                             \
    X(g_desktop_app_info_get_string)                                                               \
    X(g_desktop_app_info_launch_uris_as_manager)                                                   \
    X(g_desktop_app_info_search)

struct GioFunctions {
#define TENMADO_GIO_MEMBER(name) decltype(&::name) name = nullptr;
    TENMADO_GIO_FUNCTIONS(TENMADO_GIO_MEMBER)
#undef TENMADO_GIO_MEMBER
};

namespace gio {

// Loads GIO on the first call, from the main thread; later calls only look at the result.
// False when the library or one of its functions is missing, which is said once on standard
// error: nothing that needs GIO can then be done.
bool loadLibrary();

// The functions, once loadLibrary() has returned true.
const GioFunctions& library();

// The application that a desktop entry is. GObject's interfaces share their object's pointer;
// G_APP_INFO() would only check the type.
inline GAppInfo* applicationOf(GDesktopAppInfo* entry) {
    return reinterpret_cast<GAppInfo*>(entry);
}

// The desktop entry behind `app`, or nullptr when it is an application of another kind.
inline GDesktopAppInfo* desktopEntryOf(GAppInfo* app) {
    const bool isEntry = library().g_type_check_instance_is_a(
        reinterpret_cast<GTypeInstance*>(app), library().g_desktop_app_info_get_type());
    return isEntry ? reinterpret_cast<GDesktopAppInfo*>(app) : nullptr;
}

} // namespace gio
