#include "clock/minute_clock.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class MinuteClockTest : public QObject {
    Q_OBJECT
private slots:
    void nextMinute_data();
    void nextMinute();
    void zoneChangesWakeAtOnce_data();
    void zoneChangesWakeAtOnce();
    void staysAsleepBetweenMinutes();
    void otherFilesBesideTheZoneLetItSleep();
};

namespace {

// Past the next minute boundary when it is too close for a wait of `ms` to miss it.
void awayFromTheMinute(int ms) {
    const qint64 msIntoMinute = QDateTime::currentMSecsSinceEpoch() % 60000;
    if (msIntoMinute > 60000 - ms - 1000)
        QTest::qWait(int(60000 - msIntoMinute) + 100);
}

} // namespace

void MinuteClockTest::nextMinute_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<long>("nanoseconds");
    QTest::addColumn<qint64>("next");
    QTest::newRow("just after a minute") << qint64(1709283960) << 1L << qint64(1709284020);
    QTest::newRow("on the minute") << qint64(1709283960) << 0L << qint64(1709284020);
    QTest::newRow("the last instant") << qint64(1709284019) << 999999999L << qint64(1709284020);
    QTest::newRow("the epoch") << qint64(0) << 0L << qint64(60);
}

void MinuteClockTest::nextMinute() {
    QFETCH(qint64, seconds);
    QFETCH(long, nanoseconds);
    QFETCH(qint64, next);
    timespec now{};
    now.tv_sec = time_t(seconds);
    now.tv_nsec = nanoseconds;
    const timespec got = MinuteClock::nextMinute(now);
    QCOMPARE(qint64(got.tv_sec), next);
    QCOMPARE(got.tv_nsec, 0L);
}

void MinuteClockTest::zoneChangesWakeAtOnce_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("rewritten in place") << false;
    // As tools do with the usual link: a new file renamed over the old one.
    QTest::newRow("replaced") << true;
}

void MinuteClockTest::zoneChangesWakeAtOnce() {
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString zone = dir.filePath(QStringLiteral("localtime"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(zone, "TZif old");
    MinuteClock clock(zone);
    QSignalSpy changed(&clock, &MinuteClock::changed);
    if (replaced) {
        write(dir.filePath(QStringLiteral("new")), "TZif new");
        QVERIFY(QFile::remove(zone));
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("new")), zone));
    } else {
        write(zone, "TZif new");
    }
    QVERIFY(changed.wait(1000));
    // The new file is watched in turn.
    QTest::qWait(50);
    changed.clear();
    write(zone, "TZif newer");
    QVERIFY(changed.wait(1000));
}

void MinuteClockTest::staysAsleepBetweenMinutes() {
    awayFromTheMinute(1000);
    QTemporaryDir dir;
    MinuteClock clock(dir.filePath(QStringLiteral("localtime")));
    QSignalSpy changed(&clock, &MinuteClock::changed);
    QTest::qWait(1000);
    QCOMPARE(changed.count(), 0);
}

// The zone's folder is /etc, where files come, go and change all day.
void MinuteClockTest::otherFilesBesideTheZoneLetItSleep() {
    QTemporaryDir dir;
    const QString zone = dir.filePath(QStringLiteral("localtime"));
    QFile z(zone);
    QVERIFY(z.open(QIODevice::WriteOnly));
    z.close();
    awayFromTheMinute(1000);
    MinuteClock clock(zone);
    QSignalSpy changed(&clock, &MinuteClock::changed);
    QFile other(dir.filePath(QStringLiteral("hosts.new")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("127.0.0.1 localhost\n");
    other.close();
    QVERIFY(other.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(other.rename(dir.filePath(QStringLiteral("hosts"))));
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("hosts"))));
    QTest::qWait(500);
    QCOMPARE(changed.count(), 0);
}

QTEST_GUILESS_MAIN(MinuteClockTest)
#include "test_minute_clock.moc"
