#pragma once

#include <optional>

// The eye frame (0..9) to show for a pointer at screen pixel (x, y), or nothing when the eyes
// keep the frame they show. The bounds are fixed screen pixels around the eyes' place on the bar.
std::optional<int> GazeFrame(int x, int y);
