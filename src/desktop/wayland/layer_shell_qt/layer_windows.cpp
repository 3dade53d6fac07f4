#include "layer_windows.h"

#include "wayland/layer_roles.h"

#include <LayerShellQt/Window>

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

using Role = LayerShellQt::Window;

constexpr char surfaceScope[] = "tenmado";
// On a window given its role, and on one whose surface has been configured since it was last
// shown.
constexpr char hasRole[] = "tenmadoLayerRole";
constexpr char exposed[] = "tenmadoLayerExposed";
// On a window the pointer is on, and on a lent window that has the keys now.
constexpr char pointed[] = "tenmadoLayerPointed";
constexpr char keysHeld[] = "tenmadoLayerKeysHeld";

bool isPopup(const QWindow* window) {
    return window->type() == Qt::Popup || window->type() == Qt::ToolTip;
}

QWidget* widgetOf(QWindow* window) {
    return QWidget::find(window->winId());
}

// A tip and a window with nothing to type into take no keys: a surface that asks for them in
// the top layer keeps them from the user's windows on compositors that give it the keyboard
// whenever it is mapped. A menu and a window lent the keyboard take them all while they are
// shown. The other windows take them when clicked.
Role::KeyboardInteractivity keysOf(const QWindow* window) {
    if (window->type() == Qt::ToolTip || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return Role::KeyboardInteractivityNone;
    if (window->type() == Qt::Popup || window->property(wayland::layer::lent).toBool())
        return Role::KeyboardInteractivityExclusive;
    return Role::KeyboardInteractivityOnDemand;
}

// A window that takes keys when clicked, shown while one lent the keyboard is (the registration
// dialog, opened from the launcher), comes from that one: it goes over it and takes the keys
// from it while it is shown. sway gives them to a surface that asks for them when clicked only
// once it is clicked, and never while one in a higher layer keeps them all.
bool comesFromLentWindow(const QWindow* window) {
    if (keysOf(window) != Role::KeyboardInteractivityOnDemand)
        return false;
    const QWindowList shown = QGuiApplication::topLevelWindows();
    return std::any_of(shown.begin(), shown.end(), [window](const QWindow* other) {
        return other != window && other->isVisible() &&
               other->property(wayland::layer::lent).toBool();
    });
}

Role::KeyboardInteractivity keysWhenShown(const QWindow* window) {
    return comesFromLentWindow(window) ? Role::KeyboardInteractivityExclusive : keysOf(window);
}

// A modal box goes over the window it comes from: within one layer the compositor may stack a
// new surface under those already shown.
Role::Layer layerOf(const QWindow* window) {
    if (isPopup(window) || window->modality() != Qt::NonModal || comesFromLentWindow(window))
        return Role::LayerOverlay;
    const QVariant inFront = window->property(wayland::layer::inFront);
    if (inFront.isValid() && !inFront.toBool())
        return Role::LayerBottom;
    return Role::LayerTop;
}

// Margins from the output's top-left corner, the output being the window's screen; the bar's
// strip is no obstacle, since the launcher and the panels hang over its edge. A window flush
// with the screen's bottom-right corner is anchored there instead and kept clear of the
// panels' strips, which the toolkit does not know of: the compositor puts it in the corner of
// the output's usable area, and keeps it there when the output's size changes.
void place(QWindow* window, Role* role) {
    const QRect geometry = window->geometry();
    const QScreen* screen = window->screen();
    const QRect whole = screen ? screen->geometry() : geometry;
    const QPoint at = geometry.topLeft() - whole.topLeft();
    if (geometry.bottomRight() == whole.bottomRight() && geometry.size() != whole.size()) {
        role->setAnchors(Role::Anchors(Role::AnchorBottom | Role::AnchorRight));
        role->setMargins(QMargins());
        role->setExclusiveZone(0);
    } else {
        role->setAnchors(Role::Anchors(Role::AnchorTop | Role::AnchorLeft));
        role->setMargins(QMargins(at.x(), at.y(), 0, 0));
        role->setExclusiveZone(-1);
    }
}

// The new state takes effect with the surface's next commit, which a drawing makes.
void redraw(QWindow* window) {
    if (QWidget* widget = widgetOf(window))
        widget->update();
    else
        window->requestUpdate();
}

bool isLent(const QWindow* window) {
    return window->property(wayland::layer::lent).toBool();
}

void holdKeys(QWindow* window, bool hold) {
    if (window->property(keysHeld).toBool() == hold)
        return;
    window->setProperty(keysHeld, hold);
    Role::get(window)->setKeyboardInteractivity(hold ? Role::KeyboardInteractivityExclusive
                                                     : Role::KeyboardInteractivityNone);
    redraw(window);
}

// A compositor keeps the keys with a surface that takes them all while it is mapped, over a
// click on another window: the next key would still reach the launcher, and Return start an
// entry the user did not choose. The program cannot see that click, but it sees the pointer
// leave its surfaces on its way there: the keys go back to the user's windows then, while the
// launcher stays shown. A launcher shown from a key binding, the pointer resting elsewhere,
// keeps them until then.
void keysAfterLeave() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (std::any_of(windows.begin(), windows.end(), [](const QWindow* w) {
            return w->isVisible() && w->property(pointed).toBool();
        }))
        return;
    for (QWindow* window : windows) {
        if (window->isVisible() && isLent(window) && window->property(hasRole).toBool())
            holdKeys(window, false);
    }
}

// The pointer onto a lent window gives it the keys back; off all of the program's windows (the
// enter of the next one comes right after this leave), it takes them away.
void followPointer(QWindow* window, QEvent::Type type) {
    window->setProperty(pointed, type == QEvent::Enter);
    if (type == QEvent::Enter && isLent(window))
        holdKeys(window, true);
    else if (type == QEvent::Leave)
        QTimer::singleShot(0, qApp, &keysAfterLeave);
}

bool anOutputLeft() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [](const QScreen* s) { return !s->geometry().isEmpty(); });
}

// A new surface for a window whose surface the compositor closed (its output went away), made
// by showing it again. Without an output the compositor would close the new one too: it waits
// for the first to come, once the toolkit has moved the windows onto it.
void remakeSurface(const QPointer<QWindow>& window) {
    QWidget* widget = window ? widgetOf(window) : nullptr;
    if (!widget || !widget->isVisible())
        return;
    if (!anOutputLeft()) {
        auto* waiting = new QObject(window);
        QObject::connect(qApp, &QGuiApplication::screenAdded, waiting, [window, waiting] {
            delete waiting;
            QMetaObject::invokeMethod(
                qApp, [window] { remakeSurface(window); }, Qt::QueuedConnection);
        });
        return;
    }
    widget->hide();
    widget->show();
}

// The compositor closes the surfaces on an output that goes away.
void remakeSurfacesOn(const QScreen* screen) {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->property(hasRole).toBool() && window->isVisible() && window->screen() == screen)
            QMetaObject::invokeMethod(
                qApp, [w = QPointer<QWindow>(window)] { remakeSurface(w); }, Qt::QueuedConnection);
    }
}

// The surface's first configure is its placing by the compositor, which a window manager
// would report as a move: a window that waits for that report to see whether it was put
// elsewhere than it asked would otherwise take a later move for that report and undo it.
void reportPlacing(QWindow* window) {
    if (window->property(exposed).toBool() || !window->isExposed())
        return;
    window->setProperty(exposed, true);
    if (QWidget* widget = widgetOf(window)) {
        QMoveEvent placed(widget->pos(), widget->pos());
        QCoreApplication::sendEvent(widget, &placed);
    }
}

} // namespace

LayerWindows::LayerWindows(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::screenRemoved, this, &remakeSurfacesOn);
}

// The window's state when it is shown, before its surface is made: the surface takes it then.
void LayerWindows::giveRole(QWindow* window) {
    const bool strip = window->property(wayland::layer::strip).toBool();
    Role* role = Role::get(window);
    window->setProperty(hasRole, true);
    window->setProperty(exposed, false);
    window->setProperty(pointed, false);
    window->setProperty(keysHeld, keysWhenShown(window) == Role::KeyboardInteractivityExclusive);
    role->setScope(QString::fromLatin1(surfaceScope));
    role->setScreenConfiguration(Role::ScreenFromQWindow);
    // The closing is handled here: the window stays shown for the program.
    role->setCloseOnDismissed(false);
    role->setLayer(layerOf(window));
    role->setKeyboardInteractivity(keysWhenShown(window));
    if (strip) {
        role->setAnchors(Role::Anchors(Role::AnchorTop | Role::AnchorLeft | Role::AnchorRight));
        role->setMargins(QMargins());
        role->setExclusiveZone(window->height());
    } else {
        place(window, role);
    }
}

// What changes after the window was shown: its place, the bar's height, its layer.
void LayerWindows::follow(QWindow* window, QEvent* event) {
    const bool strip = window->property(wayland::layer::strip).toBool();
    Role* role = Role::get(window);
    switch (event->type()) {
    case QEvent::Move:
        if (!strip) {
            place(window, role);
            redraw(window);
        }
        break;
    case QEvent::Resize:
        if (strip)
            role->setExclusiveZone(window->height());
        break;
    case QEvent::DynamicPropertyChange:
        if (static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() ==
            wayland::layer::inFront) {
            role->setLayer(layerOf(window));
            redraw(window);
        }
        break;
    case QEvent::Expose:
        reportPlacing(window);
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        followPointer(window, event->type());
        break;
    default:
        break;
    }
}

bool LayerWindows::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWindowType())
        return false;
    auto* window = static_cast<QWindow*>(watched);
    if (window->parent())
        return false;
    if (event->type() == QEvent::Show)
        giveRole(window);
    else if (window->property(hasRole).toBool())
        follow(window, event);
    return false;
}
