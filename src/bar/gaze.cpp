#include "bar/gaze.h"

#include <cstdint>

namespace {

constexpr bool overlap(const GazeBand& a, const GazeBand& b) {
    return a.xFrom <= b.xTo && b.xFrom <= a.xTo && a.yFrom <= b.yTo && b.yFrom <= a.yTo;
}

constexpr bool bandsAreDisjoint() {
    for (std::size_t i = 0; i < gazeBands.size(); ++i) {
        for (std::size_t j = i + 1; j < gazeBands.size(); ++j) {
            if (overlap(gazeBands[i], gazeBands[j]))
                return false;
        }
    }
    return true;
}

// The first band that holds is the only one, so the order of the rows never matters.
static_assert(bandsAreDisjoint(), "two gaze bands share a point");

} // namespace

std::optional<int> GazeFrame(int px, int py) {
    // The position is taken as 16-bit numbers, as far-off screens wrap.
    const int x = static_cast<std::int16_t>(px);
    const int y = static_cast<std::int16_t>(py);
    for (const GazeBand& band : gazeBands) {
        if (x >= band.xFrom && x <= band.xTo && y >= band.yFrom && y <= band.yTo)
            return band.frame;
    }
    return std::nullopt;
}
