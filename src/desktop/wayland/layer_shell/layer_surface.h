#pragma once

#include "qwayland-wlr-layer-shell-unstable-v1.h"

#include <QtWaylandClient/private/qwaylandshellsurface_p.h>

#include <QRegion>
#include <QSize>

// One window as a layer surface. The bar is anchored to the top, left and right edges and
// keeps its height free; the other windows are anchored to the top-left corner, their place
// given as margins, and ignore the bar's free strip, so a place on the screen means the same
// as on X11.
class LayerSurface : public QtWaylandClient::QWaylandShellSurface,
                     public QtWayland::zwlr_layer_surface_v1 {
    Q_OBJECT
public:
    LayerSurface(QtWayland::zwlr_layer_shell_v1* shell, QtWaylandClient::QWaylandWindow* window);
    ~LayerSurface() override;

    bool isExposed() const override { return m_configured; }
    bool handleExpose(const QRegion& region) override;
    void applyConfigure() override;
    void setWindowGeometry(const QRect& rect) override;
    void setWindowPosition(const QPoint& position) override;
    bool requestActivate() override;

protected:
    void zwlr_layer_surface_v1_configure(uint32_t serial, uint32_t width, uint32_t height) override;
    void zwlr_layer_surface_v1_closed() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(const QRect& geometry);
    uint32_t layerNow() const;
    void lendKeys(bool lent);
    static void keysAfterLeave();

    int m_version;
    bool m_strip;
    bool m_configured = false;
    bool m_lent;
    bool m_keysLent = true;
    bool m_pointed = false;
    uint32_t m_serial = 0;
    QSize m_pendingSize;
    QRegion m_exposeRegion;
};
