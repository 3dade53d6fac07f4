#pragma once

#include <QList>
#include <QPoint>
#include <Qt>

class QWidget;

// Drives the pointer the way the window system does: events go to the window and reach
// whichever control lies on top at the point, so tests of these helpers also test the
// stacking. Positions are pixels in `window`'s own coordinates.
namespace pointer {

void moveTo(QWidget* window, QPoint pos);
void moveAlong(QWidget* window, const QList<QPoint>& path);
// Moves there first, as a real pointer must, then presses and releases.
void clickAt(QWidget* window, QPoint pos, Qt::MouseButton button = Qt::LeftButton);

// The point of `control` nearest its centre, in its window's coordinates, that no sibling
// stacked above it covers, whether that sibling is shown or not; (-1, -1) when it has none.
QPoint ownedPoint(const QWidget* control);

} // namespace pointer
