#include "desktop/minute_clock.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

MinuteClock::MinuteClock(const QString& zoneFile, QObject* parent)
    : QObject(parent), m_zoneFile(zoneFile) {
    m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &MinuteClock::expired);
    } else {
        m_fallback = new QTimer(this);
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_fallback, &QTimer::timeout, this, [this] {
            arm();
            emit changed();
        });
    }
    arm();
    watchZone();
}

MinuteClock::~MinuteClock() {
    if (m_fd >= 0)
        close(m_fd);
}

timespec MinuteClock::nextMinute(const timespec& now) {
    timespec next{};
    next.tv_sec = (now.tv_sec / 60 + 1) * 60;
    return next;
}

void MinuteClock::arm() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec next = nextMinute(now);
    if (m_fd < 0) {
        const qint64 ms = (next.tv_sec - now.tv_sec) * 1000 - now.tv_nsec / 1000000;
        m_fallback->start(int(qMax<qint64>(1, ms)));
        return;
    }
    itimerspec spec{};
    spec.it_value = next;
    // Cancelled when anyone sets the clock, so a jump is seen at once, not a minute late.
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

// Either the minute came, or the clock was set and the kernel cancelled the timer: in both
// cases the time shown may be out of date and the timer needs aiming again.
void MinuteClock::expired() {
    std::uint64_t expirations = 0;
    const ssize_t got = read(m_fd, &expirations, sizeof expirations);
    if (got < 0 && errno == EAGAIN)
        return;
    arm();
    emit changed();
}

// The zone file is usually a link that tools replace rather than rewrite, so its folder is
// watched too; the file itself is watched for systems that copy the zone into place.
void MinuteClock::watchZone() {
    m_zoneWatch = new QFileSystemWatcher(this);
    const QFileInfo zone(m_zoneFile);
    m_zoneWatch->addPath(zone.absolutePath());
    if (zone.exists())
        m_zoneWatch->addPath(zone.absoluteFilePath());
    connect(m_zoneWatch, &QFileSystemWatcher::fileChanged, this, &MinuteClock::zoneTouched);
    connect(m_zoneWatch, &QFileSystemWatcher::directoryChanged, this, &MinuteClock::zoneTouched);
}

void MinuteClock::zoneTouched() {
    // A replaced file drops out of the watch; the new one is watched again.
    const QString path = QFileInfo(m_zoneFile).absoluteFilePath();
    if (!m_zoneWatch->files().contains(path) && QFileInfo::exists(path))
        m_zoneWatch->addPath(path);
    emit changed();
}
