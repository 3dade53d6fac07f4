#pragma once

#include <QPoint>
#include <QRect>

// Every position and size in the windows' code is in twips; this is the one place they
// become device-independent pixels. Qt's device pixel ratio handles high-DPI screens.
namespace twips {

inline constexpr int perPixel = 15;

// Nearest whole pixel. Whole twips never fall exactly halfway between two pixels.
constexpr int toPixels(int t) {
    return t >= 0 ? (t + perPixel / 2) / perPixel : -((-t + perPixel / 2) / perPixel);
}

constexpr int fromPixels(int px) {
    return px * perPixel;
}

inline QRect toPixels(int left, int top, int width, int height) {
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

inline QPoint toPixels(QPoint p) {
    return QPoint(toPixels(p.x()), toPixels(p.y()));
}

} // namespace twips
