#include "x11/window_hints.h"

#include "product/product.h"
#include "x11/x11.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

// Instance and class, each ended by a zero byte.
const QByteArray wmClass =
    product::name().toLower().toLatin1() + '\0' + product::name().toLatin1() + '\0';

// A window past the window manager is on no taskbar and needs no states.
void giveHints(QWidget* window, bool managed) {
    const xcb_window_t id = x11::windowOf(window);
    if (id == XCB_WINDOW_NONE)
        return;
    // The instance name would otherwise follow the executable's file name.
    xcb_change_property(x11::connection(), XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(wmClass.size()), wmClass.constData());
    if (!managed)
        return;
    // A window manager drops the state of a window it unmaps, so each showing writes it again.
    x11::giveStatesBeforeMapping(
        id, {x11::atom("_NET_WM_STATE_SKIP_TASKBAR"), x11::atom("_NET_WM_STATE_SKIP_PAGER")});
}

// A widget gets its show event before its window is mapped.
class WindowHints : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        const Qt::WindowType kind = widget->windowType();
        if (kind == Qt::Popup || kind == Qt::ToolTip)
            return false; // Menus and tips are on no taskbar.
        giveHints(widget, !widget->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
        return false;
    }
};

} // namespace

namespace x11 {

void installWindowHints() {
    if (!x11::connection())
        return;
    static WindowHints* hints = nullptr;
    if (!hints) {
        // Asked for now, the atoms are there when the first window is shown.
        x11::internAtoms(
            {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
        hints = new WindowHints(qApp);
        qApp->installEventFilter(hints);
    }
}

} // namespace x11
