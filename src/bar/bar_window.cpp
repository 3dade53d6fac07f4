#include "bar/bar_window.h"

#include "desktop/shell.h"
#include "forms/colors.h"
#include "forms/fonts.h"
#include "forms/pictures.h"
#include "forms/screen.h"
#include "forms/twips.h"
#include "product/product.h"
#include "title_zones.h"

#include <algorithm>

Form1::Form1(Commands& commands, Shell& shell) : m_commands(commands), m_shell(shell) {
    setName(QStringLiteral("Form1"));
    setWindowTitle(product::name());
    setTwipsGeometry(-15, 0, designWidth, 315);
    setPlacedByDesktop();
    setTakesNoKeys();
    setBackColor(colors::grey);
    createControls();
    connectZones();
    Timer1.setInterval(100);
    Timer1.setTimerType(Qt::PreciseTimer);
}

Form1::~Form1() {
    m_shell.watchMinutes({});
    followPointer(false);
}

void Form1::load() {
    layOut(screen::widthTwips());
    m_laidOutAt = screen::origin();
    m_shell.keepTopStrip(this);
    showTime();
    m_shell.watchMinutes([this] { showTime(); });
}

// The bar spans the screen as it is now, on the primary screen. It stays as far below the
// screen's top edge as it was (under a panel that holds the top); the desktop's strip moves it
// up or down from there when the panels on the new columns differ.
void Form1::followScreen() {
    const int drop = twips::fromPixels(y() - m_laidOutAt.y());
    m_laidOutAt = screen::origin();
    const int lowest = std::max(0, screen::heightTwips() - heightTwips());
    layOut(screen::widthTwips(), std::clamp(drop, 0, lowest));
}

// Stretches the bar to the screen width and moves what belongs to the right end; the titles,
// the eyes and the left artwork keep their places.
void Form1::layOut(int sw) {
    layOut(sw, topTwips());
}

void Form1::layOut(int sw, int top) {
    setTwipsGeometry(0, top, sw, heightTwips());
    Image1->moveTwips(0, Image1->topTwips());
    Image2->moveTwips(sw - twips::fromPixels(Image2->width()), Image2->topTwips());
    for (const TitleZone& z : titleZones) {
        if (z.left < 0)
            (this->*z.zone)->moveTwips(sw + z.left, z.top);
    }
    Line1->setX2(sw);
    Line2->setX2(sw);
}

QString Form1::clockText(const QTime& time) {
    return time.toString(QStringLiteral("hh:mm"));
}

void Form1::showTime() {
    // The label repaints only when its text changes, so a wake-up that finds the same minute
    // draws nothing.
    Label1->setCaption(clockText(m_shell.now().time()));
}

bool Form1::eyesShown() const {
    return !Image9->isHidden();
}

void Form1::toggleEyes() {
    const bool show = Image9->isHidden();
    Image9->setVisible(show);
    followPointer(show);
}

// Controls are created top first: each new one lies under those before it.
void Form1::createControls() {
    Line2 = new Line(this, palette().windowText().color(), 0, 300, designWidth, 300);
    Line1 = new Line(this, colors::darkGrey, 0, 280, designWidth, 280);
    Image9 = new Image(this);
    Image9->setTwipsGeometry(3840, 0, 615, 375);
    Image9->hide();
    for (int i = 9; i >= 0; --i) {
        Image8[i] = new Image(this);
        Image8[i]->setPictureName(QStringLiteral("gaze%1").arg(i));
        Image8[i]->moveTwips(3840, 600);
    }
    for (const TitleZone& z : titleZones)
        createZone(z);
    Label1->setLabelFont(fonts::font(fonts::pGothic, 12));
    Label1->setForeColor(palette().buttonText().color());
    Image1 = artwork("Image1", 0, 8175, 315);
    Image2 = artwork("Image2", 1200, 11175, 300);
}

// A zone is a transparent label; a highlight waits hidden until the pointer comes.
void Form1::createZone(const TitleZone& z) {
    const int left = z.left < 0 ? designWidth + z.left : z.left;
    Control* control;
    if (z.zone) {
        auto* label = new Label(this);
        label->setTransparent(true);
        control = this->*z.zone = label;
    } else {
        auto* image = new Image(this);
        image->hide();
        control = this->*z.highlight = image;
    }
    control->setObjectName(QLatin1String(z.control));
    control->setTwipsGeometry(left, z.top, z.width, z.height);
    if (z.picture)
        (this->*z.highlight)->setPictureName(QLatin1String(z.picture));
}

Image* Form1::artwork(const char* name, int left, int width, int height) {
    auto* image = new Image(this);
    image->setObjectName(QLatin1String(name));
    image->setTwipsGeometry(left, 0, width, height);
    image->setPictureName(QLatin1String(name).toString().toLower());
    return image;
}
