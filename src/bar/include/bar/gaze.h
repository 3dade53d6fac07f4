#pragma once

#include <array>
#include <optional>

// Where the pointer is, in screen pixels, and the frame (GazeFrame, 0..9) the eyes then show.
// Bounds are inclusive. The bands never overlap, so at most one row holds for any point; the
// pointer's coordinates are 16-bit numbers, so the full range covers every point. Where no row
// holds (between the bands, straight below the eyes past the top strip) the eyes keep their
// frame. The bounds are fixed pixels around the eyes' place on the bar (x 256..296): they do
// not follow the screen size.
struct GazeBand {
    int xFrom, xTo;
    int yFrom, yTo;
    int frame;
    const char* looks;
};

inline constexpr int gazeMin = -32768;
inline constexpr int gazeMax = 32767;

inline constexpr std::array<GazeBand, 20> gazeBands{{
    // Just below the eyes.
    {257, 295, gazeMin, 99, 5, "straight down"},
    // Left of the eyes, from the top strip down.
    {gazeMin, 254, gazeMin, 28, 1, "left"},
    {251, 254, 31, 120, 4, "down, slightly left"},
    {211, 250, 31, 120, 3, "down-left"},
    {0, 210, 31, 120, 2, "left, slightly down"},
    {231, 254, 121, 350, 4, "down, slightly left"},
    {181, 230, 121, 350, 3, "down-left"},
    {0, 180, 121, 350, 2, "left, slightly down"},
    {201, 254, 351, gazeMax, 4, "down, slightly left"},
    {0, 200, 351, gazeMax, 3, "down-left"},
    // Right of the eyes, from the top strip down.
    {298, gazeMax, gazeMin, 28, 9, "right"},
    {298, 390, 31, 120, 6, "down, slightly right"},
    {391, 490, 31, 120, 7, "down-right"},
    {491, gazeMax, 31, 120, 8, "right, slightly down"},
    {301, 400, 121, 350, 6, "down, slightly right"},
    {401, 500, 121, 350, 7, "down-right"},
    {501, gazeMax, 121, 350, 8, "right, slightly down"},
    {351, 450, 351, gazeMax, 6, "down, slightly right"},
    {451, 550, 351, gazeMax, 7, "down-right"},
    {551, gazeMax, 351, gazeMax, 8, "right, slightly down"},
}};

// The eye frame (0..9) to show for a pointer at screen pixel (x, y), or nothing when the eyes
// keep the frame they show.
std::optional<int> GazeFrame(int x, int y);
