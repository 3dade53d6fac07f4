#include "desktop/desktop_shell.h"

#include "forms/dialogs.h"
#include "product/product.h"
#include "wayland/compositor.h"
#include "x11/server_probe.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QtGlobal>

#ifdef TENMADO_LAYER_SHELL_BUILT
#include "wayland/layer_roles.h"

#include <qpa/qplatformnativeinterface.h>
#endif
#ifdef TENMADO_LAYER_SHELL_QT
#include "layer_windows.h"
#endif

#include <cstdio>
#include <optional>

namespace {

constexpr char platformVariable[] = "QT_QPA_PLATFORM";
// Read by the shell integration once it is loaded, which then clears them. xdg-shell after
// ours: a stop box saying ours could not be used must still be shown.
constexpr char shellVariable[] = "QT_WAYLAND_SHELL_INTEGRATION";
constexpr char fixedPositionsVariable[] = "QT_WAYLAND_DISABLE_FIXED_POSITIONS";
constexpr char shellsTried[] = "tenmado-layer-shell;xdg-shell";

// The user's own value of the platform variable, given back once the toolkit has read ours.
bool setPlatformHere = false;
std::optional<QByteArray> usersPlatform;
// For the stop box, should the layer surfaces fail once the toolkit loads them.
QString compositorName;

// Sessions export the variable for every Qt program, most often naming Wayland, or Wayland
// first with X11 to fall back to: the bar is then placed as without it. Any other platform
// the user named (xcb, offscreen, ...) is followed as it is.
bool platformLeftToUs() {
    const QByteArray first = qgetenv(platformVariable).split(';').constFirst().trimmed();
    return first.isEmpty() || first.startsWith("wayland");
}

void setPlatform(const QByteArray& name) {
    if (qEnvironmentVariableIsSet(platformVariable))
        usersPlatform = qgetenv(platformVariable);
    setPlatformHere = qputenv(platformVariable, name);
}

void say(const Compositor& compositor, const char* what) {
    std::fprintf(stderr, "tenmado: Wayland session under %s: %s\n",
                 compositor.name().toLocal8Bit().constData(), what);
}

Placement x11Dock() {
    setPlatform(QByteArrayLiteral("xcb"));
    return {Placement::Mode::x11Dock, {}};
}

Placement layerSurface(const QString& pluginFolder) {
    setPlatform(QByteArrayLiteral("wayland"));
    // The launcher and the panels have their places on the screen, as on X11.
    qputenv(fixedPositionsVariable, QByteArrayLiteral("1"));
    if (!pluginFolder.isEmpty()) {
        qputenv(shellVariable, QByteArray(shellsTried));
        QCoreApplication::addLibraryPath(pluginFolder);
    }
    return {Placement::Mode::layerSurface, {}};
}

QString noLayerSurfaces(const QString& compositor) {
    return QStringLiteral("このプログラムはレイヤーサーフェスを使えないように作られているため、"
                          "%1 ではバーを画面の上端に置けません。")
        .arg(compositor);
}

#ifndef TENMADO_LAYER_SHELL_QT
// A compositor with layer surfaces where this program cannot make one.
Placement noPlugin(const Compositor& compositor) {
#ifdef TENMADO_LAYER_SHELL_BUILT
    say(compositor, "the bar cannot be placed: the program's layer surface plugin "
                    "(libtenmado-layer-shell.so) is not beside it nor in its library folder");
#else
    say(compositor, "the bar cannot be placed: this build of the program has no layer surface "
                    "support (it was built without the Qt Wayland sources)");
#endif
    return {Placement::Mode::none, noLayerSurfaces(compositor.name())};
}
#endif

#ifdef TENMADO_LAYER_SHELL_BUILT
// The toolkit loads its shell integration with the first window; asked for it now, the program
// learns whether ours is the one in use (it clears the variable naming it) before any window
// is made. Where ours did not load, or would not run with this library, windows get xdg-shell
// surfaces: enough for the stop box.
Placement layerShellLoaded() {
    // A window that is never made: the integrations look at its platform window, which it has
    // none of.
    QWindow unmade;
    QGuiApplication::platformNativeInterface()->nativeResourceForWindow(
        QByteArrayLiteral("tenmado-shell-integration"), &unmade);
    if (!qEnvironmentVariableIsSet(shellVariable))
        return {Placement::Mode::layerSurface, {}};
    qunsetenv(shellVariable);
    qunsetenv(fixedPositionsVariable);
    const QStringList versions = qApp->property(wayland::layer::otherLibrary).toStringList();
    if (versions.size() == 2) {
        std::fprintf(stderr,
                     "tenmado: the bar cannot be placed: the layer surface plugin was built "
                     "against Qt's Wayland client library %s, and %s is in use: the program "
                     "must be rebuilt against it\n",
                     qPrintable(versions[0]), qPrintable(versions[1]));
        return {Placement::Mode::none,
                QStringLiteral("このプログラムは Qt の Wayland ライブラリ %1 に合わせて作られて"
                               "いますが、いま使われているのは %2 です。バーを画面の上端に置く"
                               "には、プログラムを作り直してください。")
                    .arg(versions[0], versions[1])};
    }
    std::fputs("tenmado: the bar cannot be placed: the layer surface plugin did not load "
               "(QT_DEBUG_PLUGINS=1 shows why)\n",
               stderr);
    return {Placement::Mode::none, noLayerSurfaces(compositorName)};
}
#endif

#ifdef TENMADO_LAYER_SHELL_QT
// The distribution's LayerShellQt, linked to the program, gives each window its role as it is
// shown: there is nothing to load, only the platform to check.
Placement layerShellQtInUse() {
    qunsetenv(fixedPositionsVariable);
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        std::fputs("tenmado: the bar cannot be placed: the toolkit's Wayland platform did not "
                   "load (QT_DEBUG_PLUGINS=1 shows why)\n",
                   stderr);
        return {Placement::Mode::none, noLayerSurfaces(compositorName)};
    }
    new LayerWindows(qApp);
    return {Placement::Mode::layerSurface, {}};
}
#endif

Placement noCompositor(bool xServer) {
    // A WAYLAND_DISPLAY left over from another session, with X running.
    if (xServer) {
        std::fputs("tenmado: no Wayland compositor answers: the bar is an X11 dock\n", stderr);
        return x11Dock();
    }
    std::fputs("tenmado: no Wayland compositor answers on WAYLAND_DISPLAY and no X display is "
               "reachable\n",
               stderr);
    return {Placement::Mode::unreachable, {}};
}

} // namespace

namespace wayland {

Placement choosePlacement() {
    if (!x11::waylandSession())
        return {};
    if (!platformLeftToUs()) {
        std::fprintf(stderr, "tenmado: Wayland session: using the platform %s=%s names\n",
                     platformVariable, qgetenv(platformVariable).constData());
        return {Placement::Mode::users, {}};
    }
    const Compositor compositor = probeCompositor();
    const bool xServer = x11::probeServer() == x11::ServerAnswer::answers;
    if (!compositor.reached)
        return noCompositor(xServer);
    // KWin and mutter keep an X11 dock's strip free, and through Xwayland the eyes follow the
    // pointer over every X11 window too.
    if ((compositor.kwin || compositor.mutter) && xServer) {
        say(compositor, "the bar is an X11 dock through Xwayland, which this compositor keeps "
                        "in place");
        return x11Dock();
    }
    compositorName = compositor.name();
    if (compositor.layerShell) {
#ifdef TENMADO_LAYER_SHELL_QT
        const QString plugin;
#else
        const QString plugin = layerShellPluginFolder();
        if (plugin.isEmpty())
            return noPlugin(compositor);
#endif
        say(compositor, "the bar is a layer surface across the top of the output");
        return layerSurface(plugin);
    }
    // Elsewhere an X11 dock is an ordinary window (weston puts it mid-screen, under its own
    // panel): a titled window in the middle of the screen is no bar.
    say(compositor, "the bar cannot be placed: the compositor offers no layer surfaces, and it "
                    "keeps no X11 dock in place");
    return {Placement::Mode::none,
            QStringLiteral("%1 にはパネルを画面の端に置く仕組み（レイヤーサーフェス）がないため、"
                           "バーを画面の上端に置けません。")
                .arg(compositor.name())};
}

Placement afterConnecting(const Placement& placement) {
    if (setPlatformHere) {
        if (usersPlatform)
            qputenv(platformVariable, *usersPlatform);
        else
            qunsetenv(platformVariable);
    }
    setPlatformHere = false;
    usersPlatform.reset();
#ifdef TENMADO_LAYER_SHELL_BUILT
    if (placement.mode == Placement::Mode::layerSurface)
        return layerShellLoaded();
#endif
#ifdef TENMADO_LAYER_SHELL_QT
    if (placement.mode == Placement::Mode::layerSurface)
        return layerShellQtInUse();
#endif
    return placement;
}

// Meant for Mode::none, the only mode choosePlacement gives a reason with; for the others `why` is
// empty.
void explainNoPlacement(const Placement& placement) {
    messageBox(nullptr, {.prompt = placement.why + u'\r' + product::name() +
                                   QStringLiteral(" を終了します。"),
                         .style = msgbox::stop,
                         .title = product::name()});
}

} // namespace wayland
