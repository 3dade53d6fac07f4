#include "wayland/compositor.h"

#include <QFileInfo>
#include <QtGlobal>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

namespace {

// The few entry points of libwayland-client a registry listing needs. Its header's inline
// helpers are spelled out here: they only marshal request 1 of the display object.
struct wl_proxy;
struct wl_interface;
using Connect = wl_proxy* (*)(const char*);
using Disconnect = void (*)(wl_proxy*);
using Roundtrip = int (*)(wl_proxy*);
using MarshalConstructor = wl_proxy* (*)(wl_proxy*, uint32_t, const wl_interface*, ...);
using AddListener = int (*)(wl_proxy*, void (**)(void), void*);
using Destroy = void (*)(wl_proxy*);

constexpr uint32_t getRegistry = 1;

struct Listing {
    Compositor found;
};

void global(void* data, wl_proxy*, uint32_t, const char* interface, uint32_t) {
    Compositor& c = static_cast<Listing*>(data)->found;
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
        c.layerShell = true;
    // wlroots compositors offer a few of KDE's protocols too, never its shell.
    else if (std::strcmp(interface, "org_kde_plasma_shell") == 0 ||
             std::strcmp(interface, "org_kde_plasma_window_management") == 0)
        c.kwin = true;
    else if (std::strcmp(interface, "gtk_shell1") == 0)
        c.mutter = true;
    else if (std::strncmp(interface, "weston_", 7) == 0)
        c.weston = true;
}

void globalRemoved(void*, wl_proxy*, uint32_t) {}

} // namespace

QString Compositor::name() const {
    if (kwin)
        return QStringLiteral("KWin");
    if (mutter)
        return QStringLiteral("mutter");
    if (weston)
        return QStringLiteral("weston");
    const QString desktop =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").section(QLatin1Char(':'), 0, 0);
    if (!desktop.isEmpty())
        return desktop;
    return layerShell ? QStringLiteral("a wlroots compositor") : QStringLiteral("the compositor");
}

namespace wayland {

Compositor probeCompositor() {
    Listing listing;
    void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return listing.found;
    const auto connect = reinterpret_cast<Connect>(dlsym(library, "wl_display_connect"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "wl_display_disconnect"));
    const auto roundtrip = reinterpret_cast<Roundtrip>(dlsym(library, "wl_display_roundtrip"));
    const auto marshal =
        reinterpret_cast<MarshalConstructor>(dlsym(library, "wl_proxy_marshal_constructor"));
    const auto addListener = reinterpret_cast<AddListener>(dlsym(library, "wl_proxy_add_listener"));
    const auto destroy = reinterpret_cast<Destroy>(dlsym(library, "wl_proxy_destroy"));
    const auto* registryInterface =
        static_cast<const wl_interface*>(dlsym(library, "wl_registry_interface"));
    wl_proxy* display = nullptr;
    if (connect && disconnect && roundtrip && marshal && addListener && destroy &&
        registryInterface)
        display = connect(nullptr);
    if (display) {
        listing.found.reached = true;
        if (wl_proxy* registry = marshal(display, getRegistry, registryInterface, nullptr)) {
            void (*listener[])(void) = {reinterpret_cast<void (*)(void)>(&global),
                                        reinterpret_cast<void (*)(void)>(&globalRemoved)};
            addListener(registry, listener, &listing);
            roundtrip(display);
            destroy(registry);
        }
        disconnect(display);
    }
    // The library stays loaded: the toolkit's Wayland platform links it anyway.
    return listing.found;
}

QString layerShellPluginFolder() {
    // Beside the executable in the build, in the program's own library folder once installed.
    // Asked before the application object exists, so the executable's place comes from the
    // kernel.
    const QString here = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QStringList folders{here + QStringLiteral("/plugins"),
                              here + QLatin1Char('/') + QStringLiteral(TENMADO_PLUGIN_DIR)};
    for (const QString& folder : folders) {
        if (QFileInfo::exists(
                folder + QStringLiteral("/wayland-shell-integration/libtenmado-layer-shell.so")))
            return folder;
    }
    return {};
}

} // namespace wayland
