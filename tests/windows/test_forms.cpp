/*
 * Checks the form and control classes the windows are built from: stacking, painting, captions,
 * loading and activation, mouse signals and icon scaling. Each test builds its own forms and
 * controls. What takes the pointer is asked with childAt(), and what is painted is read from a
 * grabbed picture, so many tests need no window on the screen. The tests of showing and activation
 * do show their forms and wait for the window system. Controls are placed in twips, 15 to a pixel,
 * while the checks are mostly in pixels.
 */
#include "forms/colors.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/icon_pictures.h"

#include <QDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Counts the calls of the two hooks a form runs when it is shown or activated. The overrides only
// count and do not call the base class.
class CountingForm : public Form {
public:
    int loads = 0;
    int activations = 0;

protected:
    void load() override { ++loads; }
    void activate() override { ++activations; }
};

// grab() paints the widget into a pixmap even when it is hidden, so the form need not be shown
// first.
QRgb pixelAt(QWidget& w, int x, int y) {
    return w.grab().toImage().pixel(x, y);
}

// A black caption on a white form, the label as large as asked.
Label* blackCaption(Form& form, int widthTwips, int heightTwips, const QString& caption) {
    form.setBackColor(colors::white);
    // The form is the parent and deletes the label, so callers must not delete it or use it after
    // the form is gone.
    auto* label = new Label(&form);
    label->setTwipsGeometry(0, 0, widthTwips, heightTwips);
    label->setTransparent(true);
    label->setForeColor(colors::black);
    label->setCaption(caption);
    return label;
}

// Whether anything but the white background shows in `box` of the form as it paints now.
bool inked(Form& form, const QRect& box) {
    const QImage shot = form.grab().toImage();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (shot.pixel(x, y) != colors::white.rgb())
                return true;
    return false;
}

// Activation is granted by the window system some time after it is asked for, so this waits, and
// returns false if it has not come before the timeout.
bool activateAndWait(QWidget& w) {
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

class FormsTest : public QObject {
    Q_OBJECT
private slots:
    void controlsStackEarlierCreatedOnTop();
    void hiddenControlNeitherPaintsNorTakesPointer();
    void lineNeverTakesPointer();
    void transparentLabelKeepsBackColourUnpainted();
    void labelBreaksLinesBetweenWordsOnly();
    void labelLaysOutAgainWhenTextFontOrSizeChange();
    void pictureBoxKeepsWhatWasDrawn();
    void loadRunsOnceBeforeFirstShowing();
    void firstPaintedOnceOnTheScreenOnly();
    void activateOnShowAndFromAnotherForm();
    void noActivateWhenComingBackFromDialog();
    void showingShownFormBringsItForward();
    void windowManagerCloseOnlyHides();
    void mouseEventsCarryButtonAndTwips();
    void iconPicturesOnlyScaleDown_data();
    void iconPicturesOnlyScaleDown();
};

// Qt puts later children on top, so this order is the forms' own. In pixels `first` covers 0 to 99
// and `second` 50 to 149 both ways: (60, 60) lies in both and goes to the earlier one, while (120,
// 120) lies in `second` alone. (80, 80) lies in all three and goes to the plain widget, though it
// was created last.
void FormsTest::controlsStackEarlierCreatedOnTop() {
    Form form;
    form.setTwipsGeometry(0, 0, 3000, 3000);
    auto* first = new Label(&form);
    first->setTwipsGeometry(0, 0, 1500, 1500);
    auto* second = new Image(&form);
    second->setTwipsGeometry(750, 750, 1500, 1500);
    auto* button = new QWidget(&form); // a child window: above every windowless control
    button->setGeometry(75, 75, 10, 10);
    QCOMPARE(form.childAt(60, 60), first);
    QCOMPARE(form.childAt(120, 120), second);
    QCOMPARE(form.childAt(80, 80), button);
}

// Both labels fill the 40-pixel form, so hiding one uncovers exactly what lies beneath: blue, then
// red, then the form's grey. Pointer and paint are checked at the same point, as they must agree.
void FormsTest::hiddenControlNeitherPaintsNorTakesPointer() {
    Form form;
    form.setBackColor(colors::grey);
    form.setTwipsGeometry(0, 0, 600, 600);
    auto* top = new Label(&form);
    top->setTwipsGeometry(0, 0, 600, 600);
    top->setBackColor(colors::blue);
    auto* under = new Label(&form);
    under->setTwipsGeometry(0, 0, 600, 600);
    under->setBackColor(colors::red);
    QCOMPARE(pixelAt(form, 5, 5), colors::blue.rgb());
    top->hide();
    QCOMPARE(form.childAt(5, 5), under);
    QCOMPARE(pixelAt(form, 5, 5), colors::red.rgb());
    under->hide();
    QCOMPARE(form.childAt(5, 5), nullptr);
    QCOMPARE(pixelAt(form, 5, 5), colors::grey.rgb());
}

void FormsTest::lineNeverTakesPointer() {
    Form form;
    form.setTwipsGeometry(0, 0, 1500, 1500);
    // Created before the label, the line would be on top by the stacking rule, yet the pointer
    // must pass through it.
    auto* line = new Line(&form, colors::black, 0, 150, 1500, 150, 3);
    auto* label = new Label(&form);
    label->setTwipsGeometry(0, 0, 1500, 1500);
    // 150 twips is y 10. With a width of 3 the line covers rows 9 to 11, and it reaches one pixel
    // past each end, from x -1 to 101.
    QCOMPARE(line->geometry(), QRect(-1, 9, 103, 3));
    QCOMPARE(form.childAt(50, 10), label);
    label->hide();
    QCOMPARE(form.childAt(50, 10), nullptr);
    // setY() moves both ends: 300 twips is y 20, so the top row becomes 19.
    line->setY(300);
    QCOMPARE(line->y1(), 300);
    QCOMPARE(line->y2(), 300);
    QCOMPARE(line->geometry().top(), 19);
}

void FormsTest::transparentLabelKeepsBackColourUnpainted() {
    Form form;
    form.setBackColor(colors::grey);
    form.setTwipsGeometry(0, 0, 600, 600);
    auto* label = new Label(&form);
    label->setTwipsGeometry(0, 0, 600, 600);
    label->setTransparent(true);
    label->setBackColor(colors::blue);
    // The colour is remembered although the form's grey shows through.
    QCOMPARE(label->backColor(), colors::blue);
    QCOMPARE(pixelAt(form, 20, 20), colors::grey.rgb());
}

// A caption a little wider than its label keeps its last letters on its line, clipped,
// rather than moving them to a line of their own.
void FormsTest::labelBreaksLinesBetweenWordsOnly() {
    Form form;
    form.setTwipsGeometry(0, 0, 1500, 1500);
    Label* label = blackCaption(form, 300, 1500, QStringLiteral("WWWWWW"));
    // QFontInfo tells the size of the font really in use, which may differ from the one asked for.
    const int pitch = QFontInfo(label->font()).pixelSize();
    const QRect whole = label->rect();
    // Splits the label into a first line and the rest. With a 12-pixel font, the top 14 of its 100
    // rows must hold ink and the 86 below must be empty; a wrapped letter would leave ink there.
    QVERIFY(inked(form, whole.adjusted(0, 0, 0, pitch + 2 - whole.height())));
    QVERIFY(!inked(form, whole.adjusted(0, pitch + 2, 0, 0)));
}

// A label keeps its caption laid out between paints; whatever changes the lines lays it out
// again, for what it draws as for what it says it shows.
void FormsTest::labelLaysOutAgainWhenTextFontOrSizeChange() {
    Form form;
    form.setTwipsGeometry(0, 0, 3000, 1500);
    Label* label = blackCaption(form, 3000, 300, QStringLiteral("ab cd ef"));
    const auto inkedFrom = [&](int fromX) {
        return inked(form, QRect(fromX, 0, label->width() - fromX, label->height()));
    };
    const int wide = label->width();
    // From 200 pixels down to 25, too narrow for the three words in a label 20 pixels high.
    label->resize(wide / 8, label->height());
    QVERIFY(!label->showsWholeCaption());
    label->resize(wide, label->height());
    QVERIFY(label->showsWholeCaption());
    QVERIFY(inkedFrom(0));
    QFont large = label->font();
    // Letters three times as high as the label cannot fit however the lines are broken.
    large.setPixelSize(label->height() * 3);
    label->setLabelFont(large);
    QVERIFY(!label->showsWholeCaption());
    // The label started with the form's font, so this undoes the change and the caption must fit
    // again.
    label->setLabelFont(form.font());
    QVERIFY(label->showsWholeCaption());
    // A caption set again is drawn as it is now, not as it was laid out before.
    label->setCaption(QStringLiteral("W"));
    // A single W ends well before the middle; ink in the right half would be left over from the
    // longer caption.
    QVERIFY(!inkedFrom(label->width() / 2));
    // One unbroken word longer than the label stays on its line and is clipped, so it runs through
    // the right half.
    label->setCaption(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    QVERIFY(inkedFrom(label->width() / 2));
}

void FormsTest::pictureBoxKeepsWhatWasDrawn() {
    Form form;
    form.setTwipsGeometry(0, 0, 600, 600);
    auto* box = new PictureBox(&form);
    box->setTwipsGeometry(0, 0, 240, 240);
    box->setBackColor(colors::grey);
    box->cls();
    QPixmap red(16, 16);
    red.fill(Qt::red);
    box->drawPicture(red);
    QCOMPARE(box->grab().toImage().pixel(8, 8), QColor(Qt::red).rgb());
    // Grabbed twice on purpose: the second paint must show the picture again without another
    // drawPicture().
    QCOMPARE(box->grab().toImage().pixel(8, 8), QColor(Qt::red).rgb());
    box->cls();
    QCOMPARE(box->grab().toImage().pixel(8, 8), colors::grey.rgb());
}

void FormsTest::loadRunsOnceBeforeFirstShowing() {
    CountingForm form;
    // load() must not run from the constructor; it waits for the first showing and is not repeated
    // by the second.
    QCOMPARE(form.loads, 0);
    form.show();
    form.hide();
    form.show();
    QCOMPARE(form.loads, 1);
}

// A picture of the window made ahead, while it is hidden, is not its first paint.
void FormsTest::firstPaintedOnceOnTheScreenOnly() {
    CountingForm form;
    form.setGeometry(0, 0, 50, 50);
    QSignalSpy painted(&form, &Form::firstPainted);
    QImage ahead(form.size(), QImage::Format_RGB32);
    // Rendering into an image runs the form's painting while it is hidden, and this must not send
    // the signal.
    form.render(&ahead);
    QCOMPARE(painted.count(), 0);
    form.show();
    // The paint on the screen comes from the event loop after show() returns, so the signal has to
    // be waited for.
    QVERIFY(painted.wait());
    form.hide();
    form.show();
    // repaint() paints at once, so a second signal would already be counted on the next line.
    form.repaint();
    QCOMPARE(painted.count(), 1);
}

void FormsTest::activateOnShowAndFromAnotherForm() {
    CountingForm a;
    CountingForm b;
    a.setGeometry(0, 0, 50, 50);
    b.setGeometry(100, 0, 50, 50);
    a.show();
    // show() itself calls activate(), before the window system has reported anything.
    QCOMPARE(a.activations, 1);
    QVERIFY(QTest::qWaitForWindowActive(&a));
    QCOMPARE(a.activations, 1); // the showing's own activation does not count twice
    b.show();
    QVERIFY(QTest::qWaitForWindowActive(&b));
    QCOMPARE(b.activations, 1);
    QVERIFY(activateAndWait(a));
    QCOMPARE(a.activations, 2);
    // Hiding and showing counts as a new activation even though no other form was used in between.
    a.hide();
    a.show();
    QCOMPARE(a.activations, 3);
}

void FormsTest::noActivateWhenComingBackFromDialog() {
    CountingForm form;
    form.setGeometry(0, 0, 50, 50);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Set up before the box opens, because information() does not return until the box is closed.
    // The timer fires inside the box's own event loop.
    QTimer::singleShot(50, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            static_cast<QDialog*>(modal)->accept();
    });
    QMessageBox::information(&form, QStringLiteral("t"), QStringLiteral("p"));
    QVERIFY(activateAndWait(form));
    // Leaves time for a late activation to arrive, so that the count is not read too early.
    QTest::qWait(20);
    // The 1 comes from show(). Returning from the dialog adds nothing, unlike returning from
    // another form.
    QCOMPARE(form.activations, 1);
}

void FormsTest::showingShownFormBringsItForward() {
    CountingForm a;
    CountingForm b;
    a.setGeometry(0, 0, 50, 50);
    b.setGeometry(100, 0, 50, 50);
    a.show();
    b.show();
    QVERIFY(QTest::qWaitForWindowActive(&b));
    QCOMPARE(a.activations, 1);
    // show() on a form already visible must still activate it and raise the count, without running
    // load() again.
    a.show();
    QVERIFY(QTest::qWaitForWindowActive(&a));
    QCOMPARE(a.activations, 2);
    QCOMPARE(a.loads, 1);
}

void FormsTest::windowManagerCloseOnlyHides() {
    CountingForm form;
    form.show();
    // close() returns false because the close is refused, yet the form is hidden. It can therefore
    // be shown again as the same form: load() has still run once, while each of the two showings
    // has activated it.
    QVERIFY(!form.close());
    QVERIFY(!form.isVisible());
    form.show();
    QCOMPARE(form.loads, 1);
    QCOMPARE(form.activations, 2);
}

void FormsTest::mouseEventsCarryButtonAndTwips() {
    Form form;
    form.setTwipsGeometry(0, 0, 1500, 1500);
    auto* label = new Label(&form);
    label->setTwipsGeometry(150, 150, 750, 750);
    form.show();
    QSignalSpy up(label, &Control::mouseReleased);
    QSignalSpy click(label, &Control::clicked);
    // The position is in pixels within the label and arrives in twips: (4, 3) becomes 60, 45. The
    // signal carries button, modifier keys, x and y, with left as 1, right as 2, middle as 4 and
    // Shift as 1.
    QTest::mouseClick(label, Qt::RightButton, {}, QPoint(4, 3));
    QTest::mouseClick(label, Qt::MiddleButton, Qt::ShiftModifier, QPoint(1, 1));
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(up.size(), 3);
    QCOMPARE(up[0], (QVariantList{2, 0, 60, 45}));
    QCOMPARE(up[1], (QVariantList{4, 1, 15, 15}));
    QCOMPARE(up[2].at(0).toInt(), 1);
    // All three buttons send a release, but only the left one makes a click.
    QCOMPARE(click.size(), 1);
}

void FormsTest::iconPicturesOnlyScaleDown_data() {
    // `asked` is the size requested, `given` the size that comes back and `from` the file it must
    // be made from, all in pixels along one side.
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("from");
    QTest::newRow("a size it has") << 16 << 16 << 16;
    QTest::newRow("between two: the larger, scaled down") << 22 << 22 << 24;
    QTest::newRow("above them all: the largest as it is") << 128 << 64 << 64;
    QTest::newRow("below them all: the smallest, scaled down") << 8 << 8 << 16;
}

void FormsTest::iconPicturesOnlyScaleDown() {
    QFETCH(int, asked);
    QFETCH(int, given);
    QFETCH(int, from);
    QStringList files;
    for (const int size : {16, 24, 32, 48, 64})
        files << QStringLiteral(":/art/icons/tenmado-%1.png").arg(size);
    const QIcon icon = IconPictures::icon(files);
    QCOMPARE(icon.availableSizes().size(), 5);
    // The ratio 1.0 keeps the sizes in plain pixels whatever the screen's density.
    const QPixmap pixmap = icon.pixmap(QSize(asked, asked), 1.0);
    QCOMPARE(pixmap.size(), QSize(given, given));
    // The picture drawn for the size it was taken from, not one blown up from a smaller one.
    const QImage drawn = QImage(QStringLiteral(":/art/icons/tenmado-%1.png").arg(from))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Scaled here with the same smooth method the icon has to use, since the comparison is pixel
    // for pixel. Asked for 22, the 24 picture is scaled down; asked for 128, the 64 one comes back
    // untouched.
    const QImage expected =
        from == given ? drawn
                      : drawn.scaled(given, given, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Both images are brought to one format first, because images in different formats may compare
    // as unequal even when they look the same.
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

QTEST_MAIN(FormsTest)
#include "test_forms.moc"
