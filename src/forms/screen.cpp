#include "forms/screen.h"

#include "forms/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace screen {

namespace {
std::function<std::optional<QRect>()>& workAreaSource() {
    static std::function<std::optional<QRect>()> source;
    return source;
}
QSize pixels() {
    return geometry().size();
}
} // namespace

QRect geometry() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen, callers still get a usable size: 9600 by 7200 twips.
    return s ? s->geometry() : QRect(0, 0, 640, 480);
}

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

QRect usableArea(QRect area, const QRect& monitor) {
    // A work area off the screen (told before the screen changed) is no place for a window.
    area &= monitor;
    // Nor is one that leaves less than half the monitor either way: no desktop's panels take
    // that much, but any client may write the work area, a few pixels or one.
    const bool plausible =
        area.width() * 2 >= monitor.width() && area.height() * 2 >= monitor.height();
    return area.isEmpty() || !plausible ? monitor : area;
}

QRect workArea() {
    std::optional<QRect> told;
    if (const auto& source = workAreaSource())
        told = source();
    QRect area;
    if (told)
        area = *told;
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    return usableArea(area, geometry());
}

QRect workAreaFor(QSize window) {
    const QRect area = workArea();
    return area.width() >= window.width() && area.height() >= window.height() ? area : geometry();
}

QRect workAreaTwips(QSize window) {
    const QRect area = workAreaFor(twips::toPixels(0, 0, window.width(), window.height()).size())
                           .translated(-origin());
    return QRect(twips::fromPixels(area.x()), twips::fromPixels(area.y()),
                 twips::fromPixels(area.width()), twips::fromPixels(area.height()));
}

void setWorkAreaSource(std::function<std::optional<QRect>()> source) {
    workAreaSource() = std::move(source);
}

} // namespace screen
