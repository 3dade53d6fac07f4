#pragma once

#include <array>

// The launcher's rows, in twips: entry row i (0..24) lies 280·i below row 0; the "Cancel" row
// stands apart at the bottom. Two rows were laid out by hand and keep their odd values: the
// icon of row 1 and the title of row 0.
struct RowControl {
    const char* control;
    int left, top, width, height;
    const char* role;
};

inline constexpr int rowPitch = 280;
inline constexpr RowControl entryIcon{"Picture1(i)", 50, 120, 240, 240, "entry icon"};
inline constexpr int row1IconTop = 405;
inline constexpr RowControl entryTitle{"Label1(i)", 310, 120, 1335, 240, "entry title"};
inline constexpr int row0TitleWidth = 1305;
inline constexpr RowControl cancelTitle{"Label1(25)", 120, 7125, 1545, 240, "the Cancel row"};

// The hover frame around the pointed row, in stacking order (top first): four lines, hidden
// until the pointer is over a row, that move to rowOffset below the row's top (280·row).
struct FrameLine {
    const char* control;
    unsigned bgr;
    int x1, y1, x2, y2;
    int rowOffset;
    const char* role;
};

inline constexpr std::array<FrameLine, 4> hoverFrame{{
    {"Line11", 0x00808080, 50, 370, 1670, 370, 370, "bottom inner line"},
    {"Line10", 0x00000000, 50, 90, 1670, 90, 90, "top outer line"},
    {"Line9(1)", 0x00000000, 50, 390, 1670, 390, 385, "bottom outer line"},
    {"Line9(0)", 0x00FFFFFF, 1660, 110, 50, 110, 105, "top inner line"},
}};
