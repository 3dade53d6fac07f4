/*
 * Turns Qt's mouse events into the numbers the handlers receive. Buttons and modifiers become sums
 * of bits, and positions become twips relative to the widget that got the event.
 */
#include "forms/mouse.h"

#include "forms/twips.h"

#include <QMouseEvent>
#include <QWidget>

namespace mouse {

int button(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return left;
    case Qt::RightButton:
        return right;
    case Qt::MiddleButton:
        return middle;
    default:
        return 0;
    }
}

// Left and right held together give 1 + 2 = 3.
int buttons(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? left : 0) | (b & Qt::RightButton ? right : 0) |
           (b & Qt::MiddleButton ? middle : 0);
}

int shift(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

namespace {
QPoint twipsOf(const QMouseEvent* event) {
    // Rounded to a whole pixel first, so twips come in steps of 15: pixel 10 gives 150.
    const QPoint px = event->position().toPoint();
    return QPoint(twips::fromPixels(px.x()), twips::fromPixels(px.y()));
}
} // namespace

Event moved(const QMouseEvent* event) {
    const QPoint t = twipsOf(event);
    return {buttons(event->buttons()), shift(event->modifiers()), t.x(), t.y()};
}

Event released(const QMouseEvent* event) {
    const QPoint t = twipsOf(event);
    // At a release, buttons() no longer holds the button let go, so button() is asked instead.
    return {button(event->button()), shift(event->modifiers()), t.x(), t.y()};
}

bool isClick(const QWidget* widget, const QMouseEvent* event) {
    return event->button() == Qt::LeftButton &&
           widget->rect().contains(event->position().toPoint());
}

} // namespace mouse
