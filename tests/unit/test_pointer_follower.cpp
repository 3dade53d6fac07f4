#include "pointer/pointer_display.h"
#include "pointer/pointer_follower.h"

#include <QList>
#include <QTest>
#include <QTimer>

namespace {

// A display whose pointer the test moves, whose clock the test runs, and which keeps a log.
class FakeDisplay : public PointerDisplay {
public:
    bool reportsMotion() override { return reports; }
    void listen(bool on) override {
        listening = on;
        log << (on ? "listen" : "deaf");
    }
    std::optional<QPoint> position() override {
        log << "ask";
        // It would wait behind the timed questions.
        askedWhileTimed = askedWhileTimed || timed > 0;
        if (!movesBeforeAnswers.isEmpty())
            at = movesBeforeAnswers.takeFirst();
        return at;
    }
    bool askIn(int ms, int count) override {
        if (!keepsTime)
            return false;
        log << QStringLiteral("ask %1 in %2").arg(count).arg(ms);
        timed += count;
        return true;
    }

    // The next timed question's moment has come.
    void beat() {
        QVERIFY(timed > 0);
        --timed;
        answered(at);
    }
    // Answers the questions asked so far, not those asked meanwhile.
    void beatsUntilAnswered() {
        for (int due = timed; due > 0; --due)
            beat();
    }
    void move(QPoint to) {
        at = to;
        if (listening)
            motion();
    }

    bool reports = true;
    bool keepsTime = true;
    bool listening = false;
    int timed = 0;
    bool askedWhileTimed = false;
    QPoint at{10, 10};
    // Where the pointer has gone by each of the next questions.
    QList<QPoint> movesBeforeAnswers;
    QStringList log;
};

} // namespace

class PointerFollowerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstLookComesOneBeatOn();
    void aMovingPointerIsLookedAtOnceABeatUnheard();
    void aRestingPointerIsHeardAndItsFirstMoveSeenAtOnce();
    void aMoveWhileListeningStartsIsSeen();
    void followingAgainWaitsForTheQuestionOnItsWay();
    void stoppingEndsListeningAndLooking();
    void withoutTheDisplaysClockThePaceKeepsTheBeat();
    void withoutMotionThePacePolls();

private:
    void follow() {
        m_follower->follow(m_pace, [this](QPoint at) { m_seen << at; });
    }

    std::unique_ptr<FakeDisplay> m_display;
    std::unique_ptr<PointerFollower> m_follower;
    QTimer m_pace;
    QList<QPoint> m_seen;
};

void PointerFollowerTest::init() {
    m_display = std::make_unique<FakeDisplay>();
    m_follower = std::make_unique<PointerFollower>(*m_display);
    m_pace.setInterval(100);
    m_seen.clear();
}

void PointerFollowerTest::cleanup() {
    QVERIFY(!m_display->askedWhileTimed);
    m_follower.reset();
    m_display.reset();
}

void PointerFollowerTest::firstLookComesOneBeatOn() {
    follow();
    QCOMPARE(m_display->log, QStringList{"ask 2 in 100"});
    QVERIFY(m_seen.isEmpty());
    QVERIFY(!m_pace.isActive());
    m_display->beat();
    QCOMPARE(m_seen, QList<QPoint>{QPoint(10, 10)});
}

void PointerFollowerTest::aMovingPointerIsLookedAtOnceABeatUnheard() {
    follow();
    m_display->beat();
    QList<QPoint> expected{{10, 10}};
    for (int x = 20; x <= 90; x += 10) {
        m_display->move({x, 5});
        m_display->move({x, 10});
        m_display->beat();
        expected << QPoint(x, 10);
    }
    QCOMPARE(m_seen, expected);
    QVERIFY(!m_display->log.contains("listen"));
    QVERIFY(!m_display->log.contains("ask"));
    // Nine beats: the first two questions, and two more after each second answer.
    QCOMPARE(m_display->log.count("ask 2 in 100"), 5);
}

void PointerFollowerTest::aRestingPointerIsHeardAndItsFirstMoveSeenAtOnce() {
    follow();
    m_display->beat();
    m_display->move({20, 20});
    m_display->beat();
    m_display->log.clear();
    // Found where it was with an answer still due: that answer looks again, unheard.
    m_display->beat();
    QVERIFY(m_display->log.isEmpty());
    // Found where it was at the last answer: listening begins, and one look after it finds it
    // still there.
    m_display->beat();
    QCOMPARE(m_display->log, (QStringList{"listen", "ask"}));
    QCOMPARE(m_display->timed, 0);
    QVERIFY(!m_pace.isActive());
    QCOMPARE(m_seen, (QList<QPoint>{{10, 10}, {20, 20}}));

    m_display->log.clear();
    m_display->move({300, 40});
    QCOMPARE(m_seen.last(), QPoint(300, 40));
    QCOMPARE(m_display->log, (QStringList{"deaf", "ask", "ask 2 in 100"}));
}

void PointerFollowerTest::aMoveWhileListeningStartsIsSeen() {
    follow();
    m_display->beat();
    m_display->log.clear();
    // The pointer moves after the last answer, before listening has begun: no motion is
    // reported, and only the look after listening again finds it.
    m_display->movesBeforeAnswers = {QPoint(50, 60)};
    m_display->beatsUntilAnswered();
    QCOMPARE(m_seen, (QList<QPoint>{{10, 10}, {50, 60}}));
    QCOMPARE(m_display->log, (QStringList{"listen", "ask", "deaf", "ask 2 in 100"}));
    QVERIFY(!m_display->listening);
}

void PointerFollowerTest::followingAgainWaitsForTheQuestionOnItsWay() {
    follow();
    m_follower->follow(m_pace, nullptr);
    follow();
    QCOMPARE(m_display->log, QStringList{"ask 2 in 100"});
    m_display->beatsUntilAnswered();
    QCOMPARE(m_seen, QList<QPoint>{QPoint(10, 10)});
    QCOMPARE(m_display->log.count("ask 2 in 100"), 1);
}

void PointerFollowerTest::stoppingEndsListeningAndLooking() {
    follow();
    m_display->beatsUntilAnswered();
    QVERIFY(m_display->listening);
    m_follower->follow(m_pace, nullptr);
    QVERIFY(!m_display->listening);
    m_display->log.clear();
    m_display->move({200, 200});
    QVERIFY(m_display->log.isEmpty());
    QCOMPARE(m_seen.size(), 1);

    // Answers on their way when following stops are no looks.
    follow();
    m_follower->follow(m_pace, nullptr);
    m_display->beatsUntilAnswered();
    QCOMPARE(m_seen.size(), 1);
}

void PointerFollowerTest::withoutTheDisplaysClockThePaceKeepsTheBeat() {
    m_display->keepsTime = false;
    m_pace.setInterval(10);
    follow();
    QVERIFY(m_pace.isActive());
    QVERIFY(m_pace.isSingleShot());
    QTRY_COMPARE(m_seen.size(), 1);
    QTRY_VERIFY(m_display->listening);
    QVERIFY(!m_pace.isActive());
    m_display->move({70, 80});
    QCOMPARE(m_seen.last(), QPoint(70, 80));
    QVERIFY(m_pace.isActive());
}

void PointerFollowerTest::withoutMotionThePacePolls() {
    m_display->reports = false;
    m_pace.setInterval(10);
    follow();
    QVERIFY(m_pace.isActive());
    QVERIFY(!m_pace.isSingleShot());
    QTRY_COMPARE(m_seen.size(), 1);
    QTRY_VERIFY(m_display->log.count("ask") >= 3);
    // A pointer found where it was is not seen again.
    QCOMPARE(m_seen.size(), 1);
    m_display->at = QPoint(90, 90);
    QTRY_COMPARE(m_seen.size(), 2);
    QVERIFY(!m_display->log.contains("listen"));
    m_follower->follow(m_pace, nullptr);
    QVERIFY(!m_pace.isActive());
}

QTEST_GUILESS_MAIN(PointerFollowerTest)
#include "test_pointer_follower.moc"
