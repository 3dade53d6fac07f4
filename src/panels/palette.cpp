#include "panels/palette.h"

#include "forms/pictures.h"
#include "forms/screen.h"

Form3::Form3() {
    setName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("IME"));
    setTwipsGeometry(0, 0, 1875, 675);
    setPicture(pictures::picture(QStringLiteral("form3")));
    connect(this, &Form::clicked, this, &Form3::hide);
}

// Placed once: it stays in this corner even if the screen's size changes later.
void Form3::load() {
    moveTwips(screen::widthTwips() - widthTwips(), screen::heightTwips() - heightTwips());
}
