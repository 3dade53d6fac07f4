/*
 * Drives the bar window through a fake shell and checks its layout, clock, eyes and refusal to
 * close. Each test gets a new folder, shell and program from init() and reaches the bar through
 * bar(). Clock times and pointer positions go in through the shell, which hands them to the
 * callbacks the bar registered there. The results are read back from the controls' geometry,
 * captions and pictures, and from pixels grabbed off the bar.
 */
#include "app/program.h"
#include "bar/bar_window.h"
#include "fake_shell.h"
#include "forms/colors.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts the repaints a window asks for.
class UpdateCounter : public QObject {
public:
    int updates = 0;

protected:
    // UpdateRequest is counted as well as Paint, so a repaint that was scheduled but not yet
    // carried out still shows.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            ++updates;
        // False lets the event go on to the watched object, so counting does not change what is
        // drawn.
        return false;
    }
};

} // namespace

class BarWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layoutFollowsScreenWidth_data();
    void layoutFollowsScreenWidth();
    void narrowScreenShowsLeftArtworkOverRight();
    void wideScreenShowsPlainStripWithBottomLines();
    void clockFormat_data();
    void clockFormat();
    void clockRedrawsOnlyForANewTime();
    void wallClockChangeRedrawsTheClock_data();
    void wallClockChangeRedrawsTheClock();
    void hiddenEyesNeverAskThePointer();
    void eyesFollowAtTheTimersPace();
    void eyesLookWhereThePointerIs_data();
    void eyesLookWhereThePointerIs();
    void shownAgainTheEyesKeepTheirLastPicture();
    void barIgnoresWindowManagerClose();

private:
    // Declared in this order so that destruction runs backwards: the program goes before the shell
    // it refers to, and the folder goes last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeShell> m_shell;
    std::unique_ptr<Program> m_program;
    Form1* bar() { return &m_program->form1(); }
};

void BarWindowTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_shell = std::make_unique<FakeShell>();
    m_program = std::make_unique<Program>(*m_shell, m_dir->path());
}

// The program holds a reference to the shell, so it must go first. The folder stays until the next
// init() replaces it or the test object is destroyed.
void BarWindowTest::cleanup() {
    m_program.reset();
    m_shell.reset();
}

void BarWindowTest::layoutFollowsScreenWidth_data() {
    QTest::addColumn<int>("pixels");
    // 640 is narrower than the right artwork's 745 pixels, so there the artwork starts off the
    // screen, at -105.
    for (int w : {640, 1024, 1600, 2560})
        QTest::addRow("%d", w) << w;
}

void BarWindowTest::layoutFollowsScreenWidth() {
    QFETCH(int, pixels);
    Form1* b = bar();
    // layOut() takes twips, 15 to a pixel, while geometry() answers in pixels: 1024 pixels go in
    // as 15360.
    b->layOut(pixels * 15);
    QCOMPARE(b->geometry(), QRect(0, 0, pixels, 21));
    QCOMPARE(b->Image1->geometry(), QRect(0, 0, 545, 21));
    QCOMPARE(b->Image2->geometry(), QRect(pixels - 745, 0, 745, 20));
    // These offsets are not whole pixels, so rounding matters: at 1024 pixels, (15360 - 2000) / 15
    // is 890.67 and the label stands at 891.
    QCOMPARE(b->Label1->x(), qRound((pixels * 15 - 2000) / 15.0));
    QCOMPARE(b->Label2->geometry(), QRect(qRound((pixels * 15 - 500) / 15.0), 0, 25, 17));
    QCOMPARE(b->Label5->x(), qRound((pixels * 15 - 1300) / 15.0));
    // A line keeps its ends in twips, so no division here.
    QCOMPARE(b->Line1->x2(), pixels * 15);
    QCOMPARE(b->Line2->x2(), pixels * 15);
    // The titles and the eyes stay where the left artwork has them.
    QCOMPARE(b->Label9->geometry(), QRect(40, 0, 49, 17));
    QCOMPARE(b->Label4->geometry(), QRect(208, 0, 41, 17));
    QCOMPARE(b->Image9->pos(), QPoint(256, 0));
    // The right-hand icons' zones lie over the right artwork's icons.
    const int image2 = pixels - 745;
    // Image2 + 725 is 20 pixels from the right edge. Label2 starts about 33 from that edge and is
    // 25 wide, so it covers the point.
    QVERIFY(b->Label2->geometry().contains(image2 + 725, 8));
    QVERIFY(b->Label5->geometry().contains(image2 + 665, 8));
    QVERIFY(b->Label5->geometry().contains(image2 + 695, 8));
}

// At 640 pixels the right artwork covers x -105 to 639 and the left one 0 to 544, so they overlap.
// At x 500 the left one must win; at 560 only the right one is there. Row 18 lies below the
// 17-pixel-high labels, which would otherwise be found first.
void BarWindowTest::narrowScreenShowsLeftArtworkOverRight() {
    Form1* b = bar();
    b->layOut(640 * 15);
    QCOMPARE(b->Image2->x(), 640 - 745);
    QCOMPARE(b->childAt(500, 18), b->Image1);
    QCOMPARE(b->childAt(560, 18), b->Image2);
    QCOMPARE(b->grab().toImage().pixel(500, 10), qRgb(204, 204, 204));
}

void BarWindowTest::wideScreenShowsPlainStripWithBottomLines() {
    Form1* b = bar();
    b->layOut(1600 * 15);
    // At 1600 pixels the left artwork ends at 544 and the right one begins at 855, so x 700 is
    // bare form.
    QCOMPARE(b->childAt(700, 10), nullptr);
    const QImage shot = b->grab().toImage();
    QCOMPARE(shot.pixel(700, 10), colors::grey.rgb());
    QCOMPARE(shot.pixel(700, 19), colors::darkGrey.rgb());
    QCOMPARE(shot.pixel(700, 20), colors::black.rgb());
    // The last column shows that the line reaches the screen's edge.
    QCOMPARE(shot.pixel(1599, 20), colors::black.rgb());
}

void BarWindowTest::clockFormat_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("morning") << QTime(9, 5) << "09:05";
    // Seconds are dropped, not rounded: 21:05:59 is still 21:05.
    QTest::newRow("evening") << QTime(21, 5, 59) << "21:05";
    QTest::newRow("midnight") << QTime(0, 0) << "00:00";
}

void BarWindowTest::clockFormat() {
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(Form1::clockText(time), text);
}

void BarWindowTest::clockRedrawsOnlyForANewTime() {
    Form1* b = bar();
    b->show();
    QVERIFY(QTest::qWaitForWindowExposed(b));
    QCOMPARE(b->Label1->caption(), QStringLiteral("09:05"));
    // Without a watcher setClock() would tell nobody, and the count of zero below would prove
    // nothing.
    QVERIFY(m_shell->minuteWatch);
    // Paints left over from the showing are delivered before counting starts.
    QCoreApplication::processEvents();
    UpdateCounter counter;
    b->installEventFilter(&counter);
    b->Label1->installEventFilter(&counter);
    // A wake-up within the same minute (the clock set by a second, say) draws nothing.
    m_shell->setClock(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 59)));
    // Repaints are delivered from the event loop, so one wrongly asked for would be counted here.
    QCoreApplication::processEvents();
    QCOMPARE(counter.updates, 0);
    QVERIFY(!m_shell->pointerSeen);
}

void BarWindowTest::wallClockChangeRedrawsTheClock_data() {
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QString>("text");
    QTest::newRow("the next minute") << QDateTime(QDate(2024, 3, 1), QTime(9, 6)) << "09:06";
    // A time earlier than the one shown must be drawn too, so a test for "later than before" would
    // not do.
    QTest::newRow("set back an hour") << QDateTime(QDate(2024, 3, 1), QTime(8, 5, 1)) << "08:05";
    QTest::newRow("set to the evening")
        << QDateTime(QDate(2024, 3, 1), QTime(21, 40, 12)) << "21:40";
    QTest::newRow("resumed the next day")
        << QDateTime(QDate(2024, 3, 2), QTime(0, 0, 3)) << "00:00";
}

void BarWindowTest::wallClockChangeRedrawsTheClock() {
    QFETCH(QDateTime, to);
    QFETCH(QString, text);
    Form1* b = bar();
    b->show();
    QVERIFY(QTest::qWaitForWindowExposed(b));
    const QImage before = b->grab(b->Label1->geometry()).toImage();
    m_shell->setClock(to);
    QCOMPARE(b->Label1->caption(), text);
    // The bar's pixels change, not just the label's text.
    QCOMPARE_NE(b->grab(b->Label1->geometry()).toImage(), before);
}

void BarWindowTest::hiddenEyesNeverAskThePointer() {
    Form1* b = bar();
    b->show();
    QVERIFY(!m_shell->pointerSeen);
    QVERIFY(b->Image9->picture().isNull());

    b->toggleEyes();
    QVERIFY(m_shell->pointerSeen);
    m_shell->seePointer(QPoint(100, 10));
    // The fake shell changes its callback only in followPointer(), so hiding the eyes has to hand
    // over an empty one for the next check to hold.
    b->toggleEyes();
    // Hidden again: nobody follows the pointer and the picture stays.
    QVERIFY(!m_shell->pointerSeen);
    QVERIFY(!b->Timer1.isActive());
    // Equal cache keys mean the very same pixmap is shown, which is stricter than pixels that look
    // alike.
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[1]->picture().cacheKey());
}

void BarWindowTest::eyesFollowAtTheTimersPace() {
    Form1* b = bar();
    b->show();
    b->toggleEyes();
    QVERIFY(b->eyesShown());
    // The pace handed over is Timer1's 100 ms.
    QCOMPARE(m_shell->pointerPace, &b->Timer1);
    QCOMPARE(b->Timer1.interval(), 100);
    // Shown, they keep their last picture (none yet) until the first look.
    QVERIFY(b->Image9->picture().isNull());
}

// Each row lists the points seen in turn and the index in Image8 of the frame shown after the last
// one.
void BarWindowTest::eyesLookWhereThePointerIs_data() {
    QTest::addColumn<QList<QPoint>>("seen");
    QTest::addColumn<int>("frame");
    QTest::newRow("left") << QList<QPoint>{{100, 10}} << 1;
    QTest::newRow("right") << QList<QPoint>{{600, 10}} << 9;
    QTest::newRow("just below") << QList<QPoint>{{270, 50}} << 5;
    QTest::newRow("down-left") << QList<QPoint>{{240, 60}} << 3;
    // 65636 keeps 100 in its low 16 bits, so it chooses the same frame as x 100.
    QTest::newRow("far off the screen wraps") << QList<QPoint>{{65536 + 100, 10}} << 1;
    // Where no band chooses, the eyes keep the frame they show.
    QTest::newRow("left, then the gap at y 29") << QList<QPoint>{{100, 10}, {100, 29}} << 1;
    QTest::newRow("right, then right below the band") << QList<QPoint>{{600, 10}, {340, 400}} << 9;
    QTest::newRow("below, then under the eyes past the strip")
        << QList<QPoint>{{270, 50}, {270, 200}} << 5;
}

void BarWindowTest::eyesLookWhereThePointerIs() {
    QFETCH(QList<QPoint>, seen);
    QFETCH(int, frame);
    Form1* b = bar();
    b->show();
    b->toggleEyes();
    // All points go to one bar, so a point that chooses no frame leaves the previous point's frame
    // to be seen.
    for (QPoint p : seen)
        m_shell->seePointer(p);
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[frame]->picture().cacheKey());
}

void BarWindowTest::shownAgainTheEyesKeepTheirLastPicture() {
    Form1* b = bar();
    b->show();
    b->toggleEyes();
    m_shell->seePointer(QPoint(240, 60));
    b->toggleEyes();
    // Nobody follows the pointer while the eyes are hidden, so this point is lost and frame 3 from
    // (240, 60) remains. The same point seen after they are shown again gives frame 1.
    m_shell->seePointer(QPoint(100, 10));
    b->toggleEyes();
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[3]->picture().cacheKey());
    m_shell->seePointer(QPoint(100, 10));
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[1]->picture().cacheKey());
}

void BarWindowTest::barIgnoresWindowManagerClose() {
    Form1* b = bar();
    b->show();
    // close() returns false when the window refuses the close event; the bar must also stay on the
    // screen.
    QVERIFY(!b->close());
    QVERIFY(b->isVisible());
}

QTEST_MAIN(BarWindowTest)
#include "test_bar_window.moc"
