/*
 * Compares the primary monitor and its free part with the values last made known, and calls back
 * when either differs. Reports from the toolkit and the root's watcher all end in one queued
 * check, which reads the current state afresh, so it matters neither which report came nor how
 * many.
 */
#include "x11/screen_watch.h"

#include "x11/root_watch.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

QRect primaryGeometry() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

} // namespace

ScreenWatch::ScreenWatch(std::function<QRect()> workArea, std::function<void()> changed,
                         QObject* parent)
    : QObject(parent), m_workAreaNow(std::move(workArea)), m_changed(std::move(changed)) {
    // The geometry connections belong to one screen, so they move to the new primary before the
    // check is queued.
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* primary) {
        followPrimary(primary);
        schedule();
    });
    connect(qApp, &QGuiApplication::screenAdded, this, &ScreenWatch::schedule);
    connect(qApp, &QGuiApplication::screenRemoved, this, &ScreenWatch::schedule);
    followPrimary(QGuiApplication::primaryScreen());
    // The starting state is stored without a call: only later differences are told.
    m_monitor = primaryGeometry();
    m_workArea = m_workAreaNow();
    if (RootWatch* root = RootWatch::instance()) {
        connect(root, &RootWatch::workAreaChanged, this, &ScreenWatch::schedule);
        connect(root, &RootWatch::othersChanged, this, &ScreenWatch::schedule);
    }
}

// Only the primary monitor carries the bar, so only its changes are followed.
void ScreenWatch::followPrimary(QScreen* primary) {
    // On the first call both handles are empty, and disconnecting them does nothing.
    disconnect(m_geometry);
    disconnect(m_available);
    if (!primary)
        return;
    m_geometry = connect(primary, &QScreen::geometryChanged, this, &ScreenWatch::schedule);
    m_available =
        connect(primary, &QScreen::availableGeometryChanged, this, &ScreenWatch::schedule);
}

void ScreenWatch::schedule() {
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, &ScreenWatch::check);
}

void ScreenWatch::check() {
    // Cleared before the callback runs, so a change that the callback itself brings about queues
    // another check.
    m_pending = false;
    const QRect monitor = primaryGeometry();
    const QRect workArea = m_workAreaNow();
    if (monitor == m_monitor && workArea == m_workArea)
        return;
    m_monitor = monitor;
    m_workArea = workArea;
    m_changed();
}
