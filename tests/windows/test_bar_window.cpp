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
    void tickChangesNothingWhenTimeIsSame();
    void eyesAskPointerOnlyWhileShown();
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

void BarWindowTest::tickChangesNothingWhenTimeIsSame() {
    Form1* b = bar();
    b->show();
    QVERIFY(QTest::qWaitForWindowExposed(b));
    QCOMPARE(b->Label1->caption(), Form1::clockText(QTime::currentTime()));
    QCoreApplication::processEvents();
    UpdateCounter counter;
    b->installEventFilter(&counter);
    b->Label1->installEventFilter(&counter);
    const QString before = b->Label1->caption();
    b->Timer1_Timer();
    QCoreApplication::processEvents();
    if (b->Label1->caption() == before)
        QCOMPARE(counter.updates, 0);
    QCOMPARE(m_shell->cursorQueries, 0);
}

void BarWindowTest::eyesAskPointerOnlyWhileShown() {
    Form1* b = bar();
    b->show();
    m_shell->cursor = QPoint(100, 10);
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, 0);
    QVERIFY(b->Image9->picture().isNull());

    b->toggleEyes();
    QVERIFY(b->eyesShown());
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, 1);
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[1]->picture().cacheKey());

    // A pointer in a band that assigns nothing keeps the last frame.
    m_shell->cursor = QPoint(100, 29);
    b->Timer1_Timer();
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[1]->picture().cacheKey());

    m_shell->cursor = QPoint(600, 10);
    b->toggleEyes();
    b->Timer1_Timer();
    QCOMPARE(m_shell->cursorQueries, 2);
    b->toggleEyes();
    // Shown again, the eyes keep their last picture until the next tick.
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[1]->picture().cacheKey());
    b->Timer1_Timer();
    QCOMPARE(b->Image9->picture().cacheKey(), b->Image8[9]->picture().cacheKey());
}

void BarWindowTest::barIgnoresWindowManagerClose() {
    Form1* b = bar();
    b->show();
    QVERIFY(!b->close());
    QVERIFY(b->isVisible());
}

QTEST_MAIN(BarWindowTest)
#include "test_bar_window.moc"
