#pragma once

#include <QObject>

#include <ctime>

class QSocketNotifier;
class QTimer;

// A wake-up as each wall-clock minute begins, and whenever the wall clock is set (by hand,
// by time synchronisation or on resume). Between those moments the program sleeps: the
// kernel's timer is armed for the next absolute minute and is cancelled by any setting of the
// clock. A new time zone is taken up at the next wake-up, which is when it first shows.
class MinuteClock : public QObject {
    Q_OBJECT
public:
    explicit MinuteClock(QObject* parent = nullptr);
    ~MinuteClock() override;

    // The first instant of the minute after `now`, in the same (UTC-based) clock. Time zones
    // differ from UTC by whole minutes, so this is also the next local minute.
    static timespec nextMinute(const timespec& now);

signals:
    void changed();

private:
    void arm();
    void expired();
    void wake();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    // Without the kernel's timer a plain timer aimed at the next minute stands in; it misses
    // clock settings until the following minute.
    QTimer* m_fallback = nullptr;
};
