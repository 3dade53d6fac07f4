#pragma once

#include "bar/bar_window.h"

#include <array>

// The bar's title zones and their highlights, in stacking order (top first). Positions in
// twips; a negative left counts from the bar's right end, which follows the screen width.
// A zone is a transparent label; a highlight is a hidden picture of its title in blue.
struct TitleZone {
    const char* control;
    Label* Form1::*zone;
    Image* Form1::*highlight;
    int left, top, width, height;
    const char* picture;
    const char* role;
};

inline constexpr std::array<TitleZone, 14> titleZones{{
    {"Label9", &Form1::Label9, nullptr, 600, 0, 735, 255, nullptr, "title ファイル"},
    {"Image7", nullptr, &Form1::Image7, 610, 0, 720, 345, "hl_file", "highlight of ファイル"},
    {"Label8", &Form1::Label8, nullptr, 1440, 0, 495, 375, nullptr, "title 編集"},
    {"Image6", nullptr, &Form1::Image6, 1470, 0, 435, 345, "hl_edit", "highlight of 編集"},
    {"Label7", &Form1::Label7, nullptr, 2000, 0, 495, 375, nullptr, "title 表示"},
    {"Image5", nullptr, &Form1::Image5, 2005, 0, 465, 345, "hl_view", "highlight of 表示"},
    {"Label6", &Form1::Label6, nullptr, 2520, 0, 495, 255, nullptr, "title 特別"},
    {"Image4", nullptr, &Form1::Image4, 2550, 0, 465, 345, "hl_special", "highlight of 特別"},
    {"Image3", nullptr, &Form1::Image3, 3050, 0, 675, 345, "hl_help", "highlight of ヘルプ"},
    {"Label4", &Form1::Label4, nullptr, 3120, 0, 615, 255, nullptr, "title ヘルプ"},
    {"Label2", &Form1::Label2, nullptr, -500, 0, 375, 255, nullptr, "the face icon: close"},
    {"Label1", &Form1::Label1, nullptr, -2000, 20, 975, 255, nullptr, "the clock"},
    {"Label5", &Form1::Label5, nullptr, -1300, 0, 735, 255, nullptr, "pencil and balloon icons"},
    {"Label3", &Form1::Label3, nullptr, 240, 0, 375, 255, nullptr, "the logo glyph"},
}};

// The highlights by bit, for the lighting table.
inline constexpr unsigned hl3 = 1, hl4 = 2, hl5 = 4, hl6 = 8, hl7 = 16;
inline constexpr unsigned allHighlights = hl3 | hl4 | hl5 | hl6 | hl7;

// What moving the pointer onto a control does: the highlight it shows, those it hides, and
// whether the launcher goes too. Controls not listed (the clock, the face, the icons, the
// highlights of "ファイル" and "特別") leave everything as it is.
struct Lighting {
    const char* control;
    unsigned shows;
    unsigned hides;
    bool hidesLauncher;
    const char* role;
};

inline constexpr std::array<Lighting, 9> lighting{{
    {"Label9", hl7, hl3 | hl4 | hl5 | hl6, false, "lights ファイル"},
    {"Label8", hl6, hl3 | hl4 | hl5 | hl7, false, "lights 編集"},
    // "表示" leaves the "ヘルプ" highlight alone.
    {"Label7", hl5, hl4 | hl6 | hl7, false, "lights 表示"},
    {"Label6", hl4, hl3 | hl5 | hl6 | hl7, false, "lights 特別"},
    {"Label4", hl3, hl4 | hl5 | hl6 | hl7, false, "lights ヘルプ"},
    {"Image3", hl3, 0, false, "keeps ヘルプ lit"},
    // Gaps between titles and the strip below them belong to the left artwork.
    {"Label3", 0, allHighlights, true, "the logo: away from the titles"},
    {"Image1", 0, allHighlights, true, "left artwork: away from the titles"},
    // The right artwork is far from the launcher, which may stay open.
    {"Image2", 0, allHighlights, false, "right artwork"},
}};
