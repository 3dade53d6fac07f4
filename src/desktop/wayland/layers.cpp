#include "wayland/layers.h"

#include "wayland/layer_roles.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

// The window exists before it is shown, so the shell integration finds the property when it
// gives the surface its role.
QWindow* windowOf(QWidget* widget) {
    if (!widget || QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    widget->winId();
    return widget->windowHandle();
}

} // namespace

namespace wayland {

void keepTopStrip(QWidget* bar) {
    if (QWindow* window = windowOf(bar))
        window->setProperty(layer::strip, true);
}

void setInFront(QWidget* window, bool inFront) {
    if (QWindow* handle = windowOf(window))
        handle->setProperty(layer::inFront, inFront);
}

void lendKeyboard(QWidget* window) {
    if (QWindow* handle = windowOf(window))
        handle->setProperty(layer::lent, true);
}

} // namespace wayland
