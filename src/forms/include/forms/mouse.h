#pragma once

#include <Qt>

class QMouseEvent;
class QWidget;

// The mouse buttons and shift keys as the windows' handlers receive them.
namespace mouse {
inline constexpr int left = 1;
inline constexpr int right = 2;
inline constexpr int middle = 4;
int button(Qt::MouseButton b);
int buttons(Qt::MouseButtons b);
int shift(Qt::KeyboardModifiers m);

// A mouse event as the handlers take it: button, shift, and the position in twips.
struct Event {
    int button;
    int shift;
    int x;
    int y;
};
// For a move the button is every button held; for a release, the button released.
Event moved(const QMouseEvent* event);
Event released(const QMouseEvent* event);
// A left release inside the widget that got the press.
bool isClick(const QWidget* widget, const QMouseEvent* event);

// Hand an event to the mouseMoved or mouseReleased handlers of a form or control; a left
// release inside it is a click as well, for those that have one.
template <class Widget> void deliverMove(Widget* widget, const QMouseEvent* event) {
    const Event m = moved(event);
    emit widget->mouseMoved(m.button, m.shift, m.x, m.y);
}
template <class Widget> void deliverRelease(Widget* widget, const QMouseEvent* event) {
    const Event m = released(event);
    emit widget->mouseReleased(m.button, m.shift, m.x, m.y);
    if constexpr (requires { widget->clicked(); }) {
        if (isClick(widget, event))
            emit widget->clicked();
    }
}
} // namespace mouse
