/*
 * Turns window events, seen through one filter on the whole application, into the moved signal,
 * which calls motion if it is set. Handlers that then ask position() get the entry point while one
 * is held, otherwise the toolkit's position.
 */
#include "wayland/surface_pointer.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

bool SurfacePointer::applies() {
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

SurfacePointer::SurfacePointer(QObject* parent) : QObject(parent) {
    connect(this, &SurfacePointer::moved, this, [this] {
        if (motion)
            motion();
    });
}

SurfacePointer::~SurfacePointer() {
    stop();
}

void SurfacePointer::start() {
    // Installing the filter again would move it ahead of filters added since, so a second start
    // changes nothing.
    if (!m_started)
        QCoreApplication::instance()->installEventFilter(this);
    m_started = true;
}

void SurfacePointer::listen(bool on) {
    if (on)
        start();
    else
        stop();
}

void SurfacePointer::stop() {
    if (m_started)
        QCoreApplication::instance()->removeEventFilter(this);
    m_started = false;
}

std::optional<QPoint> SurfacePointer::position() {
    if (m_entered)
        return m_entered;
    return PointerDisplay::position();
}

// The windows get every motion over them, whatever their widgets track; the widgets see the
// same event after the filter, unchanged.
bool SurfacePointer::eventFilter(QObject* watched, QEvent* event) {
    if (!qobject_cast<QWindow*>(watched))
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        m_entered = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
        emit moved();
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
        // The entry point goes before moved() is emitted, so a listener calling position() gets
        // the toolkit's fresh value.
        m_entered.reset();
        if (event->type() == QEvent::MouseMove)
            emit moved();
        break;
    case QEvent::Leave:
        // m_entered stays: a pointer that crossed without moving is still reported where it came
        // in.
        emit moved();
        break;
    default:
        break;
    }
    return false;
}
