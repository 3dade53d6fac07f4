#include "bar/bar_window.h"

#include "forms/colors.h"
#include "forms/fonts.h"
#include "forms/screen.h"
#include "forms/twips.h"

Form1::Form1(Commands& commands, Shell& shell) : m_commands(commands), m_shell(shell) {
    setName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tenmado"));
    setTwipsGeometry(-15, 0, 12000, 315);
    setBackColor(colors::grey);
    createControls();
    connectZones();
    Timer1.setInterval(100);
    Timer1.setTimerType(Qt::PreciseTimer);
    connect(&Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
}

Form1::~Form1() = default;

void Form1::load() {
    layOut(screen::widthTwips());
    Timer1_Timer();
    Timer1.start();
}

// Stretches the bar to the screen width and moves what belongs to the right end; the titles,
// the eyes and the left artwork keep their places.
void Form1::layOut(int sw) {
    setTwipsGeometry(0, topTwips(), sw, heightTwips());
    Image1->moveTwips(0, Image1->topTwips());
    Image2->moveTwips(sw - twips::fromPixels(Image2->width()), Image2->topTwips());
    Label1->moveTwips(sw - 2000, Label1->topTwips());
    Label2->moveTwips(sw - 500, Label2->topTwips());
    Label5->moveTwips(sw - 1300, Label5->topTwips());
    Line1->setX2(sw);
    Line2->setX2(sw);
}

QString Form1::clockText(const QTime& time) {
    return time.toString(QStringLiteral("hh:mm"));
}

void Form1::Timer1_Timer() {
    // Ten ticks a second for a text that changes once a minute: only a new minute is formatted.
    const QTime now = QTime::currentTime();
    const int minute = now.hour() * 60 + now.minute();
    if (minute != m_shownMinute) {
        m_shownMinute = minute;
        Label1->setCaption(clockText(now));
    }
    if (!Image9->isVisible())
        return;
    updateGaze();
}

bool Form1::eyesShown() const {
    return !Image9->isHidden();
}

void Form1::toggleEyes() {
    Image9->setVisible(Image9->isHidden());
}

// Controls are created top first: each new one lies under those before it.
void Form1::createControls() {
    Line2 = new Line(this, palette().windowText().color(), 0, 300, 12000, 300);
    Line1 = new Line(this, colors::darkGrey, 0, 280, 12000, 280);
    Image9 = new Image(this);
    Image9->setTwipsGeometry(3840, 0, 615, 375);
    Image9->hide();
    for (int i = 9; i >= 0; --i) {
        Image8[i] = new Image(this);
        Image8[i]->setPicture(QPixmap(QStringLiteral(":/art/gaze%1.png").arg(i)));
        Image8[i]->moveTwips(3840, 600);
    }
    Label9 = zone(600, 0, 735, 255);
    Image7 = highlight("hl_file", 610, 720);
    Label8 = zone(1440, 0, 495, 375);
    Image6 = highlight("hl_edit", 1470, 435);
    Label7 = zone(2000, 0, 495, 375);
    Image5 = highlight("hl_view", 2005, 465);
    Label6 = zone(2520, 0, 495, 255);
    Image4 = highlight("hl_special", 2550, 465);
    Image3 = highlight("hl_help", 3050, 675);
    Label4 = zone(3120, 0, 615, 255);
    Label2 = zone(12000 - 500, 0, 375, 255);
    Label1 = zone(12000 - 2000, 20, 975, 255);
    Label1->setLabelFont(fonts::font(fonts::pGothic, 12));
    Label1->setForeColor(palette().buttonText().color());
    Label5 = zone(12000 - 1300, 0, 735, 255);
    Label3 = zone(240, 0, 375, 255);
    Image1 = new Image(this);
    Image1->setTwipsGeometry(0, 0, 8175, 315);
    Image1->setPicture(QPixmap(QStringLiteral(":/art/image1.png")));
    Image2 = new Image(this);
    Image2->setTwipsGeometry(1200, 0, 11175, 300);
    Image2->setPicture(QPixmap(QStringLiteral(":/art/image2.png")));
}

Label* Form1::zone(int left, int top, int width, int height) {
    auto* label = new Label(this);
    label->setTwipsGeometry(left, top, width, height);
    label->setTransparent(true);
    return label;
}

Image* Form1::highlight(const char* picture, int left, int width) {
    auto* image = new Image(this);
    image->setTwipsGeometry(left, 0, width, 345);
    image->setPicture(QPixmap(QStringLiteral(":/art/%1.png").arg(QLatin1String(picture))));
    image->hide();
    return image;
}
