#include "clock/minute_clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <ctime>
#include <sched.h>
#include <sys/mount.h>

class MinuteClockTest : public QObject {
    Q_OBJECT
public:
    explicit MinuteClockTest(bool privateMounts) : m_privateMounts(privateMounts) {}

private slots:
    void nextMinute_data();
    void nextMinute();
    void staysAsleepBetweenMinutes();
    void newZoneShowsAtTheNextMinute();

private:
    bool m_privateMounts;
};

namespace {

// Past the next minute boundary when it is too close for a wait of `ms` to miss it.
void awayFromTheMinute(int ms) {
    // With ms = 1000 the limit is 58000: at 58500 into the minute this waits 1500 + 100 ms and
    // lands just past the turn, while at 58000 or less it returns at once with at least 2000 ms
    // left.
    const qint64 msIntoMinute = QDateTime::currentMSecsSinceEpoch() % 60000;
    if (msIntoMinute > 60000 - ms - 1000)
        QTest::qWait(int(60000 - msIntoMinute) + 100);
}

void putBigEndian(QByteArray& bytes, qint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((quint32(value) >> shift) & 0xff));
}

// A zone file with one offset from UTC for all time and no transitions.
QByteArray zoneFile(qint32 offset, const QByteArray& abbreviation) {
    QByteArray bytes("TZif");
    bytes.append(QByteArray(16, '\0'));
    // Counts of UT/local indicators, standard/wall indicators, leap seconds, transitions,
    // local time types and abbreviation characters.
    for (const qint32 count : {0, 0, 0, 0, 1, qint32(abbreviation.size() + 1)})
        putBigEndian(bytes, count);
    putBigEndian(bytes, offset);
    bytes.append('\0'); // not daylight saving time
    bytes.append('\0'); // where the abbreviation starts
    bytes.append(abbreviation).append('\0');
    return bytes;
}

// The offset every reader of the local time now gets from the C library, whether or not it
// asks the library to look at the zone first.
int libraryOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int(local.tm_gmtoff);
}

} // namespace

// The answer is strictly later than the input: on the minute it is a full 60 seconds on. Rounding
// the last instant up to 1709284020 first would give 1709284080, a minute too late.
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

void MinuteClockTest::staysAsleepBetweenMinutes() {
    awayFromTheMinute(1000);
    MinuteClock clock;
    QSignalSpy changed(&clock, &MinuteClock::changed);
    QTest::qWait(1000);
    QCOMPARE(changed.count(), 0);
}

// The zone file replaced as settings tools replace it, in a mount namespace of the test's own
// with an /etc of its own: the clock sleeps through the change, and what its next minute
// shows is the new zone.
void MinuteClockTest::newZoneShowsAtTheNextMinute() {
    if (!m_privateMounts)
        QSKIP("needs a mount namespace of its own, which only root may make");
    QVERIFY(mount("tmpfs", "/etc", "tmpfs", 0, "size=1m") == 0);
    const auto unmount = qScopeGuard([] { umount2("/etc", MNT_DETACH); });
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    };
    put(QStringLiteral("/etc/localtime"), zoneFile(9 * 3600, "JST"));
    tzset();
    QCOMPARE(libraryOffset(), 9 * 3600);

    awayFromTheMinute(1500);
    MinuteClock clock;
    int shown = 0;
    int seen = 0;
    connect(&clock, &MinuteClock::changed, this, [&] {
        seen = libraryOffset();
        shown = int(QDateTime::currentDateTime().offsetFromUtc());
    });
    QSignalSpy changed(&clock, &MinuteClock::changed);
    put(QStringLiteral("/etc/localtime.new"), zoneFile(-5 * 3600, "EST"));
    QCOMPARE(std::rename("/etc/localtime.new", "/etc/localtime"), 0);
    QTest::qWait(500);
    QCOMPARE(changed.count(), 0);
    QVERIFY(changed.wait(62000));
    QCOMPARE(shown, -5 * 3600);
    QCOMPARE(seen, -5 * 3600);
}

namespace {

// Made before anything could start a thread: the mount namespace is the whole process's.
bool enterPrivateMounts() {
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    // Nothing mounted here may reach the namespace the test came from.
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // The zone comes from the zone file only when no zone is given in the environment.
    qunsetenv("TZ");
    const bool privateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    MinuteClockTest test(privateMounts);
    return QTest::qExec(&test, argc, argv);
}

#include "test_minute_clock.moc"
