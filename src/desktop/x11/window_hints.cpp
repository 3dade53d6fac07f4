#include "x11/window_hints.h"

#include "product/product.h"
#include "x11/x11.h"

#include <QApplication>
#include <QEvent>
#include <QSet>
#include <QWidget>
#include <QWindow>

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

// A widget gets its show event before its window is mapped, and its hide event once it has
// asked for the unmapping.
class WindowHints : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose && watched->isWindowType())
            takeFocusIfShown(static_cast<QWindow*>(watched));
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        const Qt::WindowType kind = widget->windowType();
        if (kind == Qt::Popup || kind == Qt::ToolTip)
            return false; // Menus and tips are on no taskbar and leave the focus as it is.
        const bool managed = !widget->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
        if (type == QEvent::Show)
            giveHints(widget, managed);
        // A window past the window manager takes the keyboard itself. Hidden, it leaves it
        // to the server, which hands it to the root, and to the window manager, which gives it
        // back to the window it had focused.
        if (!managed && type == QEvent::Show)
            m_toFocus.insert(x11::windowOf(widget));
        else if (!managed)
            m_toFocus.remove(x11::windowOf(widget));
        return false;
    }

private:
    // A form is activated at each showing, and the toolkit asks for the focus of a window past
    // the window manager as of its last event. A menu just closed has ungrabbed the keyboard since,
    // which the server counts as a later change of focus, and it then ignores the request: the
    // window mapped, the focus is taken as of now.
    void takeFocusIfShown(QWindow* window) {
        if (m_toFocus.isEmpty() || !window->isExposed())
            return;
        const auto id = xcb_window_t(window->winId());
        if (!m_toFocus.remove(id))
            return;
        xcb_set_input_focus(x11::connection(), XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    }

    // Shown and not yet exposed.
    QSet<xcb_window_t> m_toFocus;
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
