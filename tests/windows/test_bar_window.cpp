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
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            ++updates;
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
    void eyesFollowMotionAtTheTimersPace();
    void eyesPollWhereMotionIsNotReported();
    void barIgnoresWindowManagerClose();

private:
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

void BarWindowTest::cleanup() {
    m_program.reset();
    m_shell.reset();
}

void BarWindowTest::layoutFollowsScreenWidth_data() {
    QTest::addColumn<int>("pixels");
    for (int w : {640, 1024, 1600, 2560})
        QTest::addRow("%d", w) << w;
}

void BarWindowTest::layoutFollowsScreenWidth() {
    QFETCH(int, pixels);
    Form1* b = bar();
    b->layOut(pixels * 15);
    QCOMPARE(b->geometry(), QRect(0, 0, pixels, 21));
    QCOMPARE(b->Image1->geometry(), QRect(0, 0, 545, 21));
    QCOMPARE(b->Image2->geometry(), QRect(pixels - 745, 0, 745, 20));
    QCOMPARE(b->Label1->x(), qRound((pixels * 15 - 2000) / 15.0));
    QCOMPARE(b->Label2->geometry(), QRect(qRound((pixels * 15 - 500) / 15.0), 0, 25, 17));
    QCOMPARE(b->Label5->x(), qRound((pixels * 15 - 1300) / 15.0));
    QCOMPARE(b->Line1->x2(), pixels * 15);
    QCOMPARE(b->Line2->x2(), pixels * 15);
    // The titles and the eyes stay where the left artwork has them.
    QCOMPARE(b->Label9->geometry(), QRect(40, 0, 49, 17));
    QCOMPARE(b->Label4->geometry(), QRect(208, 0, 41, 17));
    QCOMPARE(b->Image9->pos(), QPoint(256, 0));
    // The right-hand icons' zones lie over the right artwork's icons.
    const int image2 = pixels - 745;
    QVERIFY(b->Label2->geometry().contains(image2 + 725, 8));
    QVERIFY(b->Label5->geometry().contains(image2 + 665, 8));
    QVERIFY(b->Label5->geometry().contains(image2 + 695, 8));
}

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
    QCOMPARE(b->childAt(700, 10), nullptr);
    const QImage shot = b->grab().toImage();
    QCOMPARE(shot.pixel(700, 10), colors::grey.rgb());
    QCOMPARE(shot.pixel(700, 19), colors::darkGrey.rgb());
    QCOMPARE(shot.pixel(700, 20), colors::black.rgb());
    QCOMPARE(shot.pixel(1599, 20), colors::black.rgb());
}

void BarWindowTest::clockFormat_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("morning") << QTime(9, 5) << "09:05";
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
    QVERIFY(m_shell->minuteWatch);
    QCoreApplication::processEvents();
    UpdateCounter counter;
    b->installEventFilter(&counter);
    b->Label1->installEventFilter(&counter);
    // A wake-up within the same minute (a zone file touched, say) draws nothing.
    m_shell->setClock(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 59)));
    QCoreApplication::processEvents();
    QCOMPARE(counter.updates, 0);
    QCOMPARE(m_shell->cursorQueries, 0);
}

void BarWindowTest::wallClockChangeRedrawsTheClock_data() {
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QString>("text");
    QTest::newRow("the next minute") << QDateTime(QDate(2024, 3, 1), QTime(9, 6)) << "09:06";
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
    QVERIFY(!m_shell->pointerWatch);
    m_shell->movePointer(QPoint(100, 10));
    b->Timer1_Timer();
    QVERIFY(!b->Timer1.isActive());
    QCOMPARE(m_shell->cursorQueries, 0);
    QVERIFY(b->Image9->picture().isNull());

    b->toggleEyes();
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, 1);
    b->toggleEyes();
    // Hidden again: nothing is watched and nothing ticks.
    QVERIFY(!m_shell->pointerWatch);
    QVERIFY(!b->Timer1.isActive());
    const qint64 before = b->Image9->picture().cacheKey();
    m_shell->cursor = QPoint(600, 10);
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, 1);
    QCOMPARE(b->Image9->picture().cacheKey(), before);
}

void BarWindowTest::eyesFollowMotionAtTheTimersPace() {
    Form1* b = bar();
    b->show();
    m_shell->cursor = QPoint(100, 10);
    b->toggleEyes();
    QVERIFY(b->eyesShown());
    // Shown, they keep their last picture (none yet) until Timer1's first tick.
    QVERIFY(b->Image9->picture().isNull());
    QVERIFY(b->Timer1.isActive());
    QCOMPARE(m_shell->cursorQueries, 0);
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, 1);
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[1]->picture().cacheKey());

    // Between ticks moves go unheard; the next tick looks once, wherever the pointer came to.
    QVERIFY(b->Timer1.isActive());
    QVERIFY(!m_shell->pointerWatch);
    m_shell->movePointer(QPoint(270, 50));
    m_shell->movePointer(QPoint(240, 60));
    QCOMPARE(m_shell->cursorQueries, 1);
    b->Timer1.stop();
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, 2);
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[3]->picture().cacheKey());
    QVERIFY(b->Timer1.isActive());

    // A pointer found still ends the ticks, and the eyes wait for the next move: they look
    // once more once listening, for a move made between the two looks.
    b->Timer1.stop();
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, 4);
    QVERIFY(!b->Timer1.isActive());
    QVERIFY(m_shell->pointerWatch);

    // That move is answered at once, asking once, and starts the pace again.
    m_shell->movePointer(QPoint(600, 10));
    QCOMPARE(m_shell->cursorQueries, 5);
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[9]->picture().cacheKey());
    QVERIFY(b->Timer1.isActive());
    QVERIFY(!m_shell->pointerWatch);

    // A band that assigns nothing keeps the last frame.
    b->Timer1.stop();
    b->Timer1_Timer();
    m_shell->movePointer(QPoint(100, 29));
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[9]->picture().cacheKey());

    // A move made between the look that finds the pointer still and listening again is seen
    // by the look right after, and the pace goes on.
    b->Timer1.stop();
    const int queries = m_shell->cursorQueries;
    m_shell->cursorsAhead = {QPoint(100, 29), QPoint(240, 60)};
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, queries + 2);
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[3]->picture().cacheKey());
    QVERIFY(b->Timer1.isActive());
    QVERIFY(!m_shell->pointerWatch);

    // Hidden and shown again, they show their last picture until the next tick.
    b->toggleEyes();
    m_shell->cursor = QPoint(100, 10);
    b->toggleEyes();
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[3]->picture().cacheKey());
    b->Timer1_Timer();
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[1]->picture().cacheKey());
}

void BarWindowTest::eyesPollWhereMotionIsNotReported() {
    m_shell->reportsMotion = false;
    Form1* b = bar();
    b->show();
    m_shell->cursor = QPoint(100, 10);
    b->toggleEyes();
    QVERIFY(b->Timer1.isActive());
    QVERIFY(!b->Timer1.isSingleShot());
    QCOMPARE(b->Timer1.interval(), 100);
    for (int tick = 1; tick <= 3; ++tick) {
        b->Timer1_Timer();
        QCOMPARE(m_shell->cursorQueries, tick);
    }
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[1]->picture().cacheKey());
    b->toggleEyes();
    QVERIFY(!b->Timer1.isActive());
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, 3);
}

void BarWindowTest::barIgnoresWindowManagerClose() {
    Form1* b = bar();
    b->show();
    QVERIFY(!b->close());
    QVERIFY(b->isVisible());
}

QTEST_MAIN(BarWindowTest)
#include "test_bar_window.moc"
