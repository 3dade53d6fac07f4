#include "clock/minute_clock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <sys/inotify.h>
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
    if (m_zoneFd >= 0)
        close(m_zoneFd);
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
    arm();
    emit changed();
}

// The zone file is usually a link that tools replace rather than rewrite, so its folder is
// watched too; the file itself is watched for systems that copy the zone into place. The
// folder is /etc, where much else changes: only entries coming and going are asked for, not
// every file's attributes, and only the zone file's name wakes the clock.
void MinuteClock::watchZone() {
    m_zoneFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_zoneFd < 0)
        return;
    const QFileInfo zone(m_zoneFile);
    m_folderWatch =
        inotify_add_watch(m_zoneFd, QFile::encodeName(zone.absolutePath()).constData(),
                          IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR);
    watchZoneFile();
    m_zoneNotifier = new QSocketNotifier(m_zoneFd, QSocketNotifier::Read, this);
    connect(m_zoneNotifier, &QSocketNotifier::activated, this, &MinuteClock::zoneEvents);
}

// A link is followed to the zone it names; a replaced file is watched again by its new self.
void MinuteClock::watchZoneFile() {
    const QByteArray path = QFile::encodeName(QFileInfo(m_zoneFile).absoluteFilePath());
    m_fileWatch = inotify_add_watch(m_zoneFd, path.constData(),
                                    IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF);
}

void MinuteClock::zoneEvents() {
    const QByteArray name = QFile::encodeName(QFileInfo(m_zoneFile).fileName());
    alignas(inotify_event) char buffer[4096];
    bool touched = false;
    bool replaced = false;
    ssize_t got;
    while ((got = read(m_zoneFd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->wd == m_folderWatch) {
                if (event->len > 0 && name == event->name) {
                    touched = true;
                    replaced = true;
                }
            } else if (event->wd == m_fileWatch) {
                touched = touched || !(event->mask & IN_IGNORED);
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                    replaced = true;
            }
        }
    }
    if (replaced)
        watchZoneFile();
    if (touched)
        emit changed();
}
