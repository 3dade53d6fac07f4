#include "layer_shell_integration.h"
#include "layer_surface.h"
#include "wayland/layer_roles.h"

#include <QtWaylandClient/private/qwaylandshellintegrationplugin_p.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QtGlobal>

#include <dlfcn.h>

// 4 is the highest protocol version asked for; a compositor may offer less, so LayerSurface checks
// what it got before using on-demand keyboard focus or changing a layer.
LayerShellIntegration::LayerShellIntegration() : QWaylandShellIntegrationTemplate(4) {}

QtWaylandClient::QWaylandShellSurface*
LayerShellIntegration::createShellSurface(QtWaylandClient::QWaylandWindow* window) {
    return new LayerSurface(this, window);
}

namespace {

// The private classes this plugin builds on change from one version of the library to the
// next, with nothing to tell them apart at load time: the version in use is read from the
// name of the library file loaded, libQt6WaylandClient.so.6.4.2. Empty where it has none.
QString libraryInUse() {
    Dl_info info{};
    if (!dladdr(&QtWaylandClient::QWaylandShellIntegrationPlugin::staticMetaObject, &info) ||
        !info.dli_fname)
        return {};
    const QString file = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
    const qsizetype at = file.lastIndexOf(QLatin1String(".so."));
    return at < 0 ? QString() : file.mid(at + 4);
}

} // namespace

class LayerShellPlugin : public QtWaylandClient::QWaylandShellIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QWaylandShellIntegrationFactoryInterface_iid FILE "layer-shell.json")
public:
    QtWaylandClient::QWaylandShellIntegration* create(const QString& key,
                                                      const QStringList&) override {
        if (key != QLatin1String(wayland::layer::shellKey))
            return nullptr;
        const QString inUse = libraryInUse();
        const QString builtFor = QStringLiteral(TENMADO_QT_WAYLAND_VERSION);
        if (!inUse.isEmpty() && inUse != builtFor) {
            qApp->setProperty(wayland::layer::otherLibrary, QStringList{builtFor, inUse});
            return nullptr;
        }
        // Programs started from the launcher are ordinary windows of the desktop.
        qunsetenv("QT_WAYLAND_SHELL_INTEGRATION");
        qunsetenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS");
        return new LayerShellIntegration;
    }
};

#include "plugin.moc"
