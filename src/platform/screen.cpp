/*
 * Reports the primary screen's size in twips and the program's folder, asking Qt afresh at each
 * call.
 */
#include "platform/screen.h"

#include "platform/twips.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace screen {

namespace {
QSize pixels() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no screen attached, a 640 by 480 size still gives callers something to lay out against.
    return s ? s->geometry().size() : QSize(640, 480);
}
} // namespace

int widthTwips() {
    return twips::fromPixels(pixels().width());
}
int heightTwips() {
    return twips::fromPixels(pixels().height());
}
double twipsPerPixelX() {
    return twips::perPixel;
}
QString programFolder() {
    return QCoreApplication::applicationDirPath();
}

} // namespace screen
