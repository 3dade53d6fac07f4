#include "panels/help_panel.h"

#include "forms/colors.h"
#include "forms/fonts.h"
#include "forms/twips.h"

Form2::Form2() {
    setName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    setTakesNoKeys();
    // Its left edge meets the launcher's right edge, just under the bar.
    setTwipsGeometry(designLeft, designTop, 2655, 4695);
    setBackColor(colors::white);
    createControls();
    connect(Command1, &QPushButton::clicked, this, &Form2::hide);
}

// Top first: each new label goes under those before it.
void Form2::createControls() {
    Command1 = new QPushButton(QStringLiteral("閉じる"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twips::toPixels(240, 4200, 2175, 375));
    const QFont body = fonts::font(fonts::pGothic, 11.25);
    Label6 = text(3120, 495, body, QStringLiteral("URLは直に書き込んで下さい。"));
    Label5 = text(3720, 495, body, QStringLiteral("3.[OK]ボタンで設定終了です。"));
    // Label4 runs from 1800 to 3135 and so reaches 15 twips into Label6, which starts at 3120.
    // Both are transparent, so neither background blots out the other's text.
    Label4 = text(1800, 1335, body,
                  QStringLiteral("2.設定ウィンドウが現れるます。「TITLE」にタイトル（表示名）を、"
                                 "「FILE」にはプログラム・ファイルのフルパスを[参照]ボタンを押"
                                 "して入力して下さい。"));
    Label3 = text(480, 615, fonts::font(fonts::pGothic, 12, true),
                  QStringLiteral("←これは『ファイル』を押すと現れます"));
    Label3->setForeColor(colors::red);
    Label2 = text(1200, 495, body, QStringLiteral("1.ファイルを設定したい所で右クリックします。"));
    Label2->setForeColor(colors::black);
    Label1 = text(120, 375, fonts::font(fonts::gothic, 14.25, true), QStringLiteral("設定方法"));
    Label1->setAlignment(Qt::AlignHCenter);
    createBorder();
}

// The labels share one column, from 120 to 2535, which keeps them clear of the frame; only the top
// and height differ.
Label* Form2::text(int top, int height, const QFont& font, const QString& caption) {
    auto* label = new Label(this);
    label->setTwipsGeometry(120, top, 2415, height);
    label->setTransparent(true);
    label->setLabelFont(font);
    label->setCaption(caption);
    return label;
}

void Form2::createBorder() {
    // The outermost right and bottom lines stand at 2640 and 4680, 15 twips inside the panel's
    // 2655 by 4695. That is one pixel at 96 dpi; on the full size they would fall just outside the
    // form.
    border = {
        new Line(this, colors::black, 0, 0, 2640, 0),
        new Line(this, colors::white, 0, 10, 2640, 10),
        new Line(this, colors::black, 0, 0, 0, 4680),
        new Line(this, colors::white, 10, 0, 10, 4680),
        new Line(this, colors::black, 2640, 0, 2640, 4680),
        new Line(this, colors::darkGrey, 2630, 0, 2630, 4680),
        new Line(this, colors::black, 0, 4680, 2640, 4680),
        new Line(this, colors::darkGrey, 0, 4665, 2760, 4665),
    };
}
