/*
 * Mouse input is sent to the native window handle instead of a chosen control, so Qt itself picks
 * the receiver; the window must have been shown first, or the run aborts.
 */
#include "pointer.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace pointer {

namespace {

QWindow* handleOf(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (!handle)
        qFatal("pointer: %s has no window; show it first", qPrintable(window->objectName()));
    return handle;
}

// Qt keeps children in stacking order, the last on top, so the siblings after the control are
// those that can cover it.
QList<QRect> siblingsAbove(const QWidget* control) {
    QList<QRect> above;
    const QObjectList& siblings = control->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(control) + 1; i < siblings.size(); ++i) {
        auto* w = qobject_cast<QWidget*>(siblings[i]);
        if (w && !w->isWindow() && !w->testAttribute(Qt::WA_TransparentForMouseEvents))
            above << w->geometry();
    }
    return above;
}

} // namespace

void moveTo(QWidget* window, QPoint pos) {
    QTest::mouseMove(handleOf(window), pos);
}

void moveAlong(QWidget* window, const QList<QPoint>& path) {
    for (QPoint p : path)
        moveTo(window, p);
}

void clickAt(QWidget* window, QPoint pos, Qt::MouseButton button) {
    moveTo(window, pos);
    QTest::mouseClick(handleOf(window), button, {}, pos);
}

QPoint ownedPoint(const QWidget* control) {
    const QList<QRect> above = siblingsAbove(control);
    // Clipped to the parent, so a point found here has no negative coordinate and cannot be
    // mistaken for (-1, -1).
    const QRect area = control->geometry() & control->parentWidget()->rect();
    const QPoint centre = area.center();
    QPoint best(-1, -1);
    int bestDistance = std::numeric_limits<int>::max();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint p(x, y);
            const int distance = (p - centre).manhattanLength();
            // Ties are skipped as well, so among equally near free points the topmost row wins,
            // then the leftmost.
            if (distance >= bestDistance)
                continue;
            if (std::none_of(above.begin(), above.end(), [p](QRect r) { return r.contains(p); })) {
                best = p;
                bestDistance = distance;
            }
        }
    }
    if (best.x() < 0)
        return best;
    // The search ran in the parent's coordinates, while the callers click in the window's.
    return control->parentWidget()->mapTo(control->window(), best);
}

} // namespace pointer
