#include "panels/palette.h"

#include "forms/pictures.h"
#include "forms/screen.h"

Form3::Form3() {
    setName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("IME"));
    setTakesNoKeys();
    setTwipsGeometry(0, 0, 1875, 675);
    setPicture(pictures::picture(QStringLiteral("form3")));
    connect(this, &Form::clicked, this, &Form3::hide);
}

void Form3::load() {
    placeOnScreen();
}

// Flush with the work area's bottom-right corner, so that no panel along the bottom or the
// right covers it.
void Form3::placeOnScreen() {
    const QRect area = screen::workAreaTwips(QSize(widthTwips(), heightTwips()));
    moveTwips(area.left() + area.width() - widthTwips(),
              area.top() + area.height() - heightTwips());
}
