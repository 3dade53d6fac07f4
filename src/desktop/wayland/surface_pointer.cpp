/*
 * Turns mouse events on the program's windows into a motion report, through a filter on the
 * application object that start and stop put in and take out. eventFilter emits moved, and the
 * constructor's connection passes that on to the motion callback, if one is set.
 */
#include "wayland/surface_pointer.h"

#include <QCoreApplication>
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

// The windows get every motion over them, whatever their widgets track; the widgets see the
// same event after the filter, unchanged.
bool SurfacePointer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        // The filter sees events for widgets as well; counting only those sent to a QWindow avoids
        // reporting one motion twice.
        if (qobject_cast<QWindow*>(watched))
            emit moved();
        break;
    default:
        break;
    }
    return false;
}
