/*
 * The toolkit asks the plugin for an integration by key, and the integration then makes one
 * LayerSurface for each window that needs a shell surface.
 */
#include "layer_shell_integration.h"
#include "layer_surface.h"
#include "wayland/layer_roles.h"

#include <QtWaylandClient/private/qwaylandshellintegrationplugin_p.h>

#include <QtGlobal>

// 4 is the highest protocol version asked for; a compositor may offer less, so LayerSurface checks
// what it got before using on-demand keyboard focus or changing a layer.
LayerShellIntegration::LayerShellIntegration() : QWaylandShellIntegrationTemplate(4) {}

QtWaylandClient::QWaylandShellSurface*
LayerShellIntegration::createShellSurface(QtWaylandClient::QWaylandWindow* window) {
    return new LayerSurface(this, window);
}

class LayerShellPlugin : public QtWaylandClient::QWaylandShellIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QWaylandShellIntegrationFactoryInterface_iid FILE "layer-shell.json")
public:
    QtWaylandClient::QWaylandShellIntegration* create(const QString& key,
                                                      const QStringList&) override {
        if (key != QLatin1String(wayland::layer::shellKey))
            return nullptr;
        // Programs started from the launcher are ordinary windows of the desktop.
        qunsetenv("QT_WAYLAND_SHELL_INTEGRATION");
        qunsetenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS");
        return new LayerShellIntegration;
    }
};

#include "plugin.moc"
