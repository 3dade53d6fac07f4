#pragma once

#include "qwayland-wlr-layer-shell-unstable-v1.h"

#include <QtWaylandClient/private/qwaylandshellintegration_p.h>

// Gives every window of the program a layer surface: the bar anchored across the top of its
// output, every other window at its own place over the output, as the program sets it.
class LayerShellIntegration
    : public QtWaylandClient::QWaylandShellIntegrationTemplate<LayerShellIntegration>,
      public QtWayland::zwlr_layer_shell_v1 {
public:
    LayerShellIntegration();

    QtWaylandClient::QWaylandShellSurface*
    createShellSurface(QtWaylandClient::QWaylandWindow* window) override;
};
