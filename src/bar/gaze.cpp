#include "bar/gaze.h"

#include <cstdint>

namespace {

// Pointer left of the eyes.
std::optional<int> lookingLeft(int x, int y) {
    if (y > 350)
        return x > 200 ? 4 : x >= 0 ? std::optional(3) : std::nullopt;
    if (y > 120)
        return x > 230 ? 4 : x > 180 ? 3 : x >= 0 ? std::optional(2) : std::nullopt;
    if (y > 30)
        return x > 250 ? 4 : x > 210 ? 3 : x >= 0 ? std::optional(2) : std::nullopt;
    if (y < 29)
        return 1;
    return std::nullopt;
}

// Pointer right of the eyes.
std::optional<int> lookingRight(int x, int y) {
    if (y > 350)
        return x > 550 ? 8 : x > 450 ? 7 : x > 350 ? std::optional(6) : std::nullopt;
    if (y > 120)
        return x > 500 ? 8 : x > 400 ? 7 : x > 300 ? std::optional(6) : std::nullopt;
    if (y > 30)
        return x > 490 ? 8 : x > 390 ? 7 : 6;
    if (y < 29)
        return 9;
    return std::nullopt;
}

} // namespace

std::optional<int> GazeFrame(int px, int py) {
    // The position is taken as 16-bit numbers, as far-off screens wrap.
    const int x = static_cast<std::int16_t>(px);
    const int y = static_cast<std::int16_t>(py);
    std::optional<int> frame;
    if (x > 256 && x < 296 && y < 100)
        frame = 5;
    std::optional<int> side;
    if (x < 255)
        side = lookingLeft(x, y);
    else if (x > 297)
        side = lookingRight(x, y);
    return side ? side : frame;
}
