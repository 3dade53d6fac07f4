#include "x11/keyboard_lender.h"

#include "x11/x11.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t fromPager = 2;

bool isOurs(xcb_window_t id) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [id](QWidget* w) {
        return w->internalWinId() && xcb_window_t(w->internalWinId()) == id;
    });
}

xcb_window_t inputFocus() {
    xcb_connection_t* c = x11::connection();
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return focus;
}

// The window manager's word for the window with the keyboard: the user's top-level window,
// where the focus itself may be on a part of it.
xcb_window_t activeWindow(xcb_window_t root) {
    const std::vector<uint32_t> active =
        x11::read32(root, x11::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active.front();
}

class KeyboardLender : public QObject {
public:
    explicit KeyboardLender(QWidget* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show)
            lent();
        else if (watched == m_window && event->type() == QEvent::Hide)
            given();
        else if (event->type() == QEvent::Expose && m_toTake &&
                 static_cast<QWindow*>(watched)->isExposed())
            take();
        return false;
    }

private:
    // Asked before the window is mapped: the keys are still where the user had them.
    void lent() {
        const xcb_window_t id = x11::windowOf(m_window);
        const xcb_window_t root = x11::rootOf(id);
        const xcb_window_t active = activeWindow(root);
        const xcb_window_t focus = inputFocus();
        // Shown again from another of the program's windows, it gives the keys back where
        // they were before that one took them.
        if (active != XCB_WINDOW_NONE && !isOurs(active))
            m_owner = {active, true};
        else if (focus > XCB_INPUT_FOCUS_POINTER_ROOT && focus != root && !isOurs(focus))
            m_owner = {focus, false};
        m_toTake = true;
        m_window->windowHandle()->installEventFilter(this);
    }

    // The toolkit asks for the focus as of its last event; a menu just closed has let go of
    // the keyboard since, which the server counts as a later change of focus, and it would
    // ignore the request. Mapped, the window takes it as of now.
    void take() {
        m_toTake = false;
        xcb_set_input_focus(x11::connection(), XCB_INPUT_FOCUS_PARENT, x11::windowOf(m_window),
                            XCB_CURRENT_TIME);
    }

    // The server has unmapped the window by now and put the focus elsewhere; the toolkit
    // hears of that only later, and still says whether the window had the keys until then.
    void given() {
        m_toTake = false;
        const bool hadKeys = QGuiApplication::focusWindow() == m_window->windowHandle();
        if (!hadKeys || m_owner.window == XCB_WINDOW_NONE)
            return;
        if (m_owner.managed)
            activate(x11::rootOf(x11::windowOf(m_window)), m_owner.window);
        else
            xcb_set_input_focus(x11::connection(), XCB_INPUT_FOCUS_PARENT, m_owner.window,
                                XCB_CURRENT_TIME);
        xcb_flush(x11::connection());
    }

    // As a pager asks it, which no window manager holds back as a theft of the focus: the
    // user had the keys there a moment ago. Sent after the unmapping, the request reaches the
    // window manager after it has seen the window go, and it decides last.
    static void activate(xcb_window_t root, xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = x11::atom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = fromPager;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x11::connection(), 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    }

    struct Owner {
        xcb_window_t window = XCB_WINDOW_NONE;
        // Named by the window manager, which is then asked to give the keys back.
        bool managed = false;
    };

    QWidget* m_window;
    Owner m_owner;
    bool m_toTake = false;
};

} // namespace

namespace x11 {

void lendKeyboard(QWidget* window) {
    if (!window || !x11::connection())
        return;
    x11::internAtoms({"_NET_ACTIVE_WINDOW"});
    new KeyboardLender(window);
}

} // namespace x11
