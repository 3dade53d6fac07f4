#include "clock/minute_clock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

MinuteClock::MinuteClock(QObject* parent) : QObject(parent) {
    m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &MinuteClock::expired);
    } else {
        m_fallback = new QTimer(this);
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_fallback, &QTimer::timeout, this, &MinuteClock::wake);
    }
    arm();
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
    itimerspec when{};
    when.it_value = next;
    // Cancelled when anyone sets the clock, so a jump is seen at once, not a minute late.
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

// Either the minute came, or the clock was set and the kernel cancelled the timer: in both
// cases the time shown may be out of date and the timer needs aiming again.
void MinuteClock::expired() {
    std::uint64_t expirations = 0;
    const ssize_t got = read(m_fd, &expirations, sizeof expirations);
    if (got < 0 && errno == EAGAIN)
        return;
    wake();
}

// The zone file is not watched: it lies in /etc, where package installs and settings tools
// change files all day, and each change would wake the program for nothing. The C library
// reads the zone file again when it finds it changed as the zone is set up, so doing that at
// each wake-up shows a new zone at the next minute at the latest.
void MinuteClock::wake() {
    tzset();
    arm();
    emit changed();
}
