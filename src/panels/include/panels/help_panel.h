#pragma once

#include "forms/controls.h"
#include "forms/form.h"

#include <QPushButton>

#include <array>

// How to register a launcher entry, shown to the right of the launcher just under the bar.
class Form2 : public Form {
    Q_OBJECT
public:
    Form2();

    // Where the panel hangs from a bar at the top of the screen, in twips.
    static constexpr int designLeft = 2220;
    static constexpr int designTop = 315;

    QPushButton* Command1 = nullptr;
    Label* Label6 = nullptr;
    Label* Label5 = nullptr;
    Label* Label4 = nullptr;
    Label* Label3 = nullptr;
    Label* Label2 = nullptr;
    Label* Label1 = nullptr;
    // The raised frame: black and white on the top and left, black and dark grey on the right
    // and bottom.
    std::array<Line*, 8> border{};

private:
    void createControls();
    Label* text(int top, int height, const QFont& font, const QString& caption);
    void createBorder();
};
