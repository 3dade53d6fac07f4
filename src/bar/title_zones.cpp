#include "bar/bar_window.h"

#include "core/program.h"

void Form1::connectZones() {}

void Form1::hideHighlights(std::initializer_list<Image*> which) {
    for (Image* image : which)
        image->hide();
}
