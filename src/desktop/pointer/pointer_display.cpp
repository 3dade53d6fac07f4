/*
 * Supplies the default pointer lookup through QCursor.
 */
#include "pointer/pointer_display.h"

#include <QCursor>

// Never empty here, so every polled look() reaches deliver().
std::optional<QPoint> PointerDisplay::position() {
    return QCursor::pos();
}
