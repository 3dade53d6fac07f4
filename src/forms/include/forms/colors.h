#pragma once

#include <QColor>

// Colours are written as &H00BBGGRR numbers in the windows' tables; this turns one into a QColor.
constexpr QRgb bgrToRgb(unsigned bgr) {
    return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

namespace colors {
inline const QColor grey{bgrToRgb(0x00C0C0C0)};
inline const QColor blue{bgrToRgb(0x00FF0000)};
inline const QColor white{bgrToRgb(0x00FFFFFF)};
inline const QColor black{bgrToRgb(0x00000000)};
inline const QColor darkGrey{bgrToRgb(0x00808080)};
inline const QColor red{bgrToRgb(0x000000FF)};
} // namespace colors
