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

QRect workArea() {
    const QRect whole = geometry();
    std::optional<QRect> told;
    if (const auto& source = workAreaSource())
        told = source();
    QRect area;
    if (told)
        area = *told;
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    // A work area off the screen (told before the screen changed) is no place for a window.
    area &= whole;
    return area.isEmpty() ? whole : area;
}

QRect workAreaTwips() {
    const QRect area = workArea().translated(-origin());
    return QRect(twips::fromPixels(area.x()), twips::fromPixels(area.y()),
                 twips::fromPixels(area.width()), twips::fromPixels(area.height()));
}

void setWorkAreaSource(std::function<std::optional<QRect>()> source) {
    workAreaSource() = std::move(source);
}

} // namespace screen
