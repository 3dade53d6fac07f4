#include "layer_surface.h"

#include "wayland/layer_roles.h"

#include <QtWaylandClient/private/qwaylandscreen_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

using QtWaylandClient::QWaylandWindow;

namespace {

constexpr char surfaceNamespace[] = "tenmado";

uint32_t anchorAll(std::initializer_list<QtWayland::zwlr_layer_surface_v1::anchor> edges) {
    uint32_t all = 0;
    for (auto edge : edges)
        all |= edge;
    return all;
}

bool isPopup(const QWindow* window) {
    return window->type() == Qt::Popup || window->type() == Qt::ToolTip;
}

// A tip and a window with nothing to type into take no keys: a surface that asks for them in
// the top layer keeps them from the user's windows on compositors that give it the keyboard
// whenever it is mapped. A menu and a window lent the keyboard take them all while they are
// shown. The other windows take them when clicked, where the compositor knows how (from version
// 4 of the protocol), else all the time they are shown.
uint32_t keysOf(const QWindow* window, int version) {
    using Surface = QtWayland::zwlr_layer_surface_v1;
    if (window->type() == Qt::ToolTip || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return Surface::keyboard_interactivity_none;
    if (window->type() == Qt::Popup || window->property(wayland::layer::lent).toBool())
        return Surface::keyboard_interactivity_exclusive;
    return version >= 4 ? Surface::keyboard_interactivity_on_demand
                        : Surface::keyboard_interactivity_exclusive;
}

// The output of the window's screen: the primary one, which holds the bar, unless the window
// was put on another. Left to the compositor, a window would open on the output in use.
// While no output is left the toolkit puts the windows on a stand-in screen of its own, which
// has none.
::wl_output* outputOf(const QWindow* window) {
    const QScreen* screen = window->screen();
    if (!screen || !screen->handle() || screen->handle()->isPlaceholder())
        return nullptr;
    return static_cast<QtWaylandClient::QWaylandScreen*>(screen->handle())->output();
}

bool anOutputLeft() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [](const QScreen* s) {
        return s->handle() && !s->handle()->isPlaceholder();
    });
}

// A new surface for a window whose surface the compositor closed, made as a showing makes it,
// but under the window: the window stays shown for the program, which need not know. Without
// an output the compositor would close the new one too: it waits for the first to come. Where
// the toolkit made the window anew meanwhile (it does, moving windows off a screen that went),
// the closed surface is gone already.
void remakeSurface(const QPointer<QWindow>& window, const QPointer<QObject>& closed) {
    if (!window || !closed || !window->isVisible() || !window->handle())
        return;
    if (!anOutputLeft()) {
        auto* waiting = new QObject(closed);
        QObject::connect(qApp, &QGuiApplication::screenAdded, waiting, [window, closed, waiting] {
            delete waiting;
            // Once the toolkit has moved the windows off its stand-in screen onto the new one.
            QMetaObject::invokeMethod(
                qApp, [window, closed] { remakeSurface(window, closed); }, Qt::QueuedConnection);
        });
        return;
    }
    QPlatformWindow* platform = window->handle();
    platform->setVisible(false);
    platform->setVisible(true);
}

// A window that takes keys when clicked, shown while one lent the keyboard is (the registration
// dialog, opened from the launcher), comes from that one and goes over it: in the layer below,
// the compositor may keep the keys with the surface mapped first.
bool comesFromLentWindow(const QWindow* window) {
    if (keysOf(window, 4) != QtWayland::zwlr_layer_surface_v1::keyboard_interactivity_on_demand)
        return false;
    const QWindowList shown = QGuiApplication::topLevelWindows();
    return std::any_of(shown.begin(), shown.end(), [window](const QWindow* other) {
        return other != window && other->isVisible() &&
               other->property(wayland::layer::lent).toBool();
    });
}

// The surfaces of this program, to know whether the pointer is on any of them.
QList<LayerSurface*>& surfaces() {
    static QList<LayerSurface*> all;
    return all;
}

} // namespace

LayerSurface::LayerSurface(QtWayland::zwlr_layer_shell_v1* shell, QWaylandWindow* window)
    : QWaylandShellSurface(window), m_version(shell->version()),
      m_strip(window->window()->property(wayland::layer::strip).toBool()),
      m_lent(window->window()->property(wayland::layer::lent).toBool()) {
    QWindow* w = window->window();
    surfaces().append(this);
    init(shell->get_layer_surface(window->wlSurface(), outputOf(w), layerNow(),
                                  QString::fromLatin1(surfaceNamespace)));
    const QRect geometry = w->geometry();
    if (m_strip) {
        set_anchor(anchorAll({anchor_top, anchor_left, anchor_right}));
        set_size(0, uint32_t(geometry.height()));
        set_exclusive_zone(geometry.height());
    } else {
        place(geometry);
    }
    set_keyboard_interactivity(keysOf(w, m_version));
    w->installEventFilter(this);
}

LayerSurface::~LayerSurface() {
    surfaces().removeOne(this);
    destroy();
}

uint32_t LayerSurface::layerNow() const {
    QWindow* w = const_cast<LayerSurface*>(this)->window()->window();
    // A modal box goes over the window it comes from: within one layer the compositor may
    // stack a new surface under those already shown.
    if (isPopup(w) || w->modality() != Qt::NonModal)
        return QtWayland::zwlr_layer_shell_v1::layer_overlay;
    if (comesFromLentWindow(w))
        return QtWayland::zwlr_layer_shell_v1::layer_overlay;
    const QVariant inFront = w->property(wayland::layer::inFront);
    if (inFront.isValid() && !inFront.toBool())
        return QtWayland::zwlr_layer_shell_v1::layer_bottom;
    return QtWayland::zwlr_layer_shell_v1::layer_top;
}

// Margins from the output's top-left corner, the output being the window's screen; the bar's
// strip is no obstacle, since the launcher and the panels hang over its edge. A window flush
// with the screen's bottom-right corner is anchored there instead and kept clear of the
// panels' strips, which the toolkit does not know of: the compositor puts it in the corner of
// the output's usable area, and keeps it there when the output's size changes.
void LayerSurface::place(const QRect& geometry) {
    const QScreen* screen = window()->window()->screen();
    const QRect whole = screen ? screen->geometry() : geometry;
    const QPoint at = geometry.topLeft() - whole.topLeft();
    if (geometry.bottomRight() == whole.bottomRight() && geometry.size() != whole.size()) {
        set_anchor(anchorAll({anchor_bottom, anchor_right}));
        set_margin(0, 0, 0, 0);
        set_exclusive_zone(0);
    } else {
        set_anchor(anchorAll({anchor_top, anchor_left}));
        set_margin(at.y(), 0, 0, at.x());
        set_exclusive_zone(-1);
    }
    set_size(uint32_t(std::max(1, geometry.width())), uint32_t(std::max(1, geometry.height())));
}

bool LayerSurface::handleExpose(const QRegion& region) {
    if (!m_configured && !region.isEmpty()) {
        m_exposeRegion = region;
        return true;
    }
    return false;
}

void LayerSurface::applyConfigure() {
    const QSize now = window()->geometry().size();
    QSize wanted = now;
    if (m_pendingSize.width() > 0)
        wanted.setWidth(m_pendingSize.width());
    if (m_pendingSize.height() > 0)
        wanted.setHeight(m_pendingSize.height());
    if (wanted != now)
        resizeFromApplyConfigure(wanted);
    ack_configure(m_serial);
}

void LayerSurface::zwlr_layer_surface_v1_configure(uint32_t serial, uint32_t width,
                                                   uint32_t height) {
    m_serial = serial;
    m_pendingSize = QSize(int(width), int(height));
    if (m_configured) {
        applyConfigureWhenPossible();
        return;
    }
    // The first configure is the expose: the window draws its first frame now. It is also the
    // compositor's placing of the window, which a window manager would report as a move: a
    // window that waits for that report to see whether it was put elsewhere than it asked
    // would otherwise take a later move (of its own, or the toolkit's when the output changes)
    // for that report and undo it.
    m_configured = true;
    applyConfigure();
    // The toolkit passes a window's move on to its widget only when the place changed.
    if (QWidget* widget = QWidget::find(window()->window()->winId())) {
        QMoveEvent placed(widget->pos(), widget->pos());
        QCoreApplication::sendEvent(widget, &placed);
    }
    if (m_exposeRegion.isEmpty())
        m_exposeRegion = QRegion(QRect(QPoint(), window()->geometry().size()));
    window()->handleExpose(m_exposeRegion);
    m_exposeRegion = QRegion();
}

// The output went away, and the surface with it.
void LayerSurface::zwlr_layer_surface_v1_closed() {
    QPointer<QWindow> w = window()->window();
    QPointer<QObject> closed = this;
    // Not from within this surface, which the new one replaces.
    QMetaObject::invokeMethod(
        qApp, [w, closed] { remakeSurface(w, closed); }, Qt::QueuedConnection);
}

void LayerSurface::setWindowGeometry(const QRect& rect) {
    if (m_strip) {
        set_size(0, uint32_t(rect.height()));
        set_exclusive_zone(rect.height());
        return;
    }
    set_size(uint32_t(std::max(1, rect.width())), uint32_t(std::max(1, rect.height())));
}

void LayerSurface::setWindowPosition(const QPoint&) {
    if (m_strip)
        return;
    place(window()->window()->geometry());
    // A move alone draws nothing, and the new margins take effect with a commit.
    window()->commit();
}

bool LayerSurface::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::DynamicPropertyChange:
        if (static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() ==
                wayland::layer::inFront &&
            m_version >= 2) {
            set_layer(layerNow());
            window()->commit();
        }
        break;
    case QEvent::Enter:
        m_pointed = true;
        if (m_lent)
            lendKeys(true);
        break;
    case QEvent::Leave:
        m_pointed = false;
        // Once the toolkit has seen where the pointer went: onto another of our surfaces, the
        // enter comes right after this leave.
        QTimer::singleShot(0, &LayerSurface::keysAfterLeave);
        break;
    default:
        break;
    }
    return false;
}

// A compositor keeps the keys with a surface that takes them all while it is mapped, over a
// click on another window (where it has no keys on demand, that is every surface that takes
// any): the next key would still reach the launcher, and Return start an entry the user did
// not choose. The program cannot see that click, but it sees the pointer leave its surfaces on
// its way there: the keys go back to the user's windows then, while the launcher stays shown.
// The compositor hands them to the window the user had them in, or the one clicked meanwhile.
// A launcher shown from a key binding, the pointer resting elsewhere, keeps them until then.
void LayerSurface::keysAfterLeave() {
    const QList<LayerSurface*>& all = surfaces();
    if (std::any_of(all.begin(), all.end(), [](const LayerSurface* s) { return s->m_pointed; }))
        return;
    for (LayerSurface* surface : all) {
        if (surface->m_lent)
            surface->lendKeys(false);
    }
}

void LayerSurface::lendKeys(bool lent) {
    if (lent == m_keysLent)
        return;
    m_keysLent = lent;
    set_keyboard_interactivity(lent ? keyboard_interactivity_exclusive
                                    : keyboard_interactivity_none);
    window()->commit();
}

// A lent window brought forward (shown again while shown) takes the keys back, as the pointer
// coming back onto it does.
bool LayerSurface::requestActivate() {
    if (m_lent)
        lendKeys(true);
    return true;
}
