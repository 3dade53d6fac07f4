/*
 * Places a form's child widgets in twips, kept as Qt pixels, and hands their mouse moves and
 * releases to shared handlers.
 */
#include "forms/control.h"

#include "forms/mouse.h"
#include "forms/twips.h"

#include <QMouseEvent>

Control::Control(QWidget* form) : QWidget(form) {
    // Without tracking, moves arrive only while a button is held.
    setMouseTracking(true);
    // Each new control goes under those created before it.
    lower();
}

void Control::setTwipsGeometry(int left, int top, int width, int height) {
    setGeometry(twips::toPixels(left, top, width, height));
}

void Control::moveTwips(int left, int top) {
    move(twips::toPixels(left), twips::toPixels(top));
}

// Worked out from pixels; the twips last set are not kept.
int Control::leftTwips() const {
    return twips::fromPixels(x());
}
int Control::topTwips() const {
    return twips::fromPixels(y());
}

void Control::mouseMoveEvent(QMouseEvent* event) {
    mouse::deliverMove(this, event);
}

void Control::mouseReleaseEvent(QMouseEvent* event) {
    mouse::deliverRelease(this, event);
}
