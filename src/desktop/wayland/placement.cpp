#include "desktop/desktop_shell.h"

#include "forms/dialogs.h"
#include "product/product.h"
#include "wayland/compositor.h"
#include "x11/server_probe.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdio>

namespace {

constexpr char platformVariable[] = "QT_QPA_PLATFORM";
// Read by the shell integration once it is loaded, which then clears them.
constexpr char shellVariable[] = "QT_WAYLAND_SHELL_INTEGRATION";
constexpr char fixedPositionsVariable[] = "QT_WAYLAND_DISABLE_FIXED_POSITIONS";
constexpr char layerShellKey[] = "tenmado-layer-shell";

bool setPlatformHere = false;

bool waylandSession() {
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

void say(const Compositor& compositor, const char* what) {
    std::fprintf(stderr, "tenmado: Wayland session under %s: %s\n",
                 compositor.name().toLocal8Bit().constData(), what);
}

Placement x11Dock() {
    setPlatformHere = qputenv(platformVariable, QByteArrayLiteral("xcb"));
    return {Placement::Mode::x11Dock, {}};
}

Placement layerSurface(const QString& pluginFolder) {
    setPlatformHere = qputenv(platformVariable, QByteArrayLiteral("wayland"));
    qputenv(shellVariable, QByteArray(layerShellKey));
    // The launcher and the panels have their places on the screen, as on X11.
    qputenv(fixedPositionsVariable, QByteArrayLiteral("1"));
    QCoreApplication::addLibraryPath(pluginFolder);
    return {Placement::Mode::layerSurface, {}};
}

} // namespace

namespace wayland {

Placement choosePlacement() {
    if (!waylandSession())
        return {};
    if (qEnvironmentVariableIsSet(platformVariable)) {
        std::fprintf(stderr, "tenmado: Wayland session: using the platform %s=%s names\n",
                     platformVariable, qgetenv(platformVariable).constData());
        return {Placement::Mode::users, {}};
    }
    const Compositor compositor = probeCompositor();
    const QString plugin = layerShellPluginFolder();
    const bool xServer = x11::serverReachable();
    // KWin and mutter keep an X11 dock's strip free, and through Xwayland the eyes follow the
    // pointer over every X11 window too.
    if ((compositor.kwin || compositor.mutter) && xServer) {
        say(compositor, "the bar is an X11 dock through Xwayland, which this compositor keeps "
                        "in place");
        return x11Dock();
    }
    if (compositor.layerShell && !plugin.isEmpty()) {
        say(compositor, "the bar is a layer surface across the top of the output");
        return layerSurface(plugin);
    }
    if (compositor.layerShell || !compositor.reached) {
        // Where the compositor has layer surfaces, it is one that lays X11 docks out as
        // ordinary windows: a titled window in the middle of the screen is no bar.
        if (!compositor.layerShell && xServer) {
            std::fputs("tenmado: no Wayland compositor answers: the bar is an X11 dock\n", stderr);
            return x11Dock();
        }
        say(compositor, compositor.layerShell
                            ? "the bar cannot be placed: this build of the program has no layer "
                              "surface support (it was built without the Qt Wayland sources)"
                            : "the bar cannot be placed: no compositor or X server answers");
        return {Placement::Mode::none,
                compositor.layerShell
                    ? QStringLiteral("このプログラムはレイヤーサーフェスを使えないように作られて"
                                     "いるため、%1 ではバーを画面の上端に置けません。")
                          .arg(compositor.name())
                    : QStringLiteral("ディスプレイにつながりません。")};
    }
    if (xServer) {
        say(compositor, "no layer surfaces here; the bar is an X11 dock through Xwayland, which "
                        "this compositor may not keep in place");
        return x11Dock();
    }
    say(compositor, "the bar cannot be placed: the compositor offers no layer surfaces and no "
                    "X server is reachable for an X11 dock");
    return {Placement::Mode::none,
            QStringLiteral("%1 にはパネルを画面の端に置く仕組み（レイヤーサーフェス）がなく、"
                           "X サーバーにもつながらないため、バーを画面の上端に置けません。")
                .arg(compositor.name())};
}

void afterConnecting(const Placement&) {
    if (setPlatformHere)
        qunsetenv(platformVariable);
    setPlatformHere = false;
}

void explainNoPlacement(const Placement& placement) {
    messageBox(nullptr, {.prompt = placement.why + u'\r' + product::name() +
                                   QStringLiteral(" を終了します。"),
                         .style = msgbox::stop,
                         .title = product::name()});
}

} // namespace wayland
