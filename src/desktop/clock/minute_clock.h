#pragma once

#include <QObject>
#include <QString>

#include <ctime>

class QSocketNotifier;
class QTimer;

// A wake-up as each wall-clock minute begins, and whenever the wall clock is set (by hand,
// by time synchronisation or on resume) or the time-zone file changes. Between those moments
// the program sleeps: the kernel's timer is armed for the next absolute minute and is
// cancelled by any setting of the clock.
class MinuteClock : public QObject {
    Q_OBJECT
public:
    // `zoneFile` is the file the C library takes the local time zone from.
    explicit MinuteClock(const QString& zoneFile = QStringLiteral("/etc/localtime"),
                         QObject* parent = nullptr);
    ~MinuteClock() override;

    // The first instant of the minute after `now`, in the same (UTC-based) clock. Time zones
    // differ from UTC by whole minutes, so this is also the next local minute.
    static timespec nextMinute(const timespec& now);

signals:
    void changed();

private:
    void arm();
    void expired();
    void watchZone();
    void watchZoneFile();
    void zoneEvents();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    // Without the kernel's timer a plain timer aimed at the next minute stands in; it misses
    // clock settings until the following minute.
    QTimer* m_fallback = nullptr;
    QString m_zoneFile;
    // The kernel's file events for the zone: its folder's entries come and go, and the file
    // itself is written.
    int m_zoneFd = -1;
    int m_folderWatch = -1;
    int m_fileWatch = -1;
    QSocketNotifier* m_zoneNotifier = nullptr;
};
