#include "forms/screen.h"

#include "forms/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace screen {

namespace {
QRect geometry() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 640, 480);
}
QSize pixels() {
    return geometry().size();
}
} // namespace

QPoint origin() {
    return geometry().topLeft();
}

int widthTwips() {
    return twips::fromPixels(pixels().width());
}
int heightTwips() {
    return twips::fromPixels(pixels().height());
}
double twipsPerPixelX() {
    return twips::perPixel;
}

} // namespace screen
