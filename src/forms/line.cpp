/*
 * Draws a line as a child widget just large enough to hold it. setPoints turns the twips ends into
 * the widget's rectangle, and paintEvent works out the same pixels again relative to that
 * rectangle, so both must round and widen alike.
 */
#include "forms/line.h"

#include "forms/twips.h"

#include <QPainter>

Line::Line(QWidget* form, const QColor& color, int x1, int y1, int x2, int y2, int width)
    : QWidget(form), m_color(color), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_width(width) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    lower();
    setPoints(x1, y1, x2, y2);
}

void Line::setPoints(int x1, int y1, int x2, int y2) {
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    const QPoint a = twips::toPixels(QPoint(x1, y1));
    const QPoint b = twips::toPixels(QPoint(x2, y2));
    // The widget covers the line's pixels, widened to the pen on both sides.
    const int before = (m_width - 1) / 2;
    // A width of 4 gives 1 pixel before and 2 after, which with the line's own pixel makes 4.
    const int after = m_width - 1 - before;
    setGeometry(QRect(a, b).normalized().adjusted(-before, -before, after, after));
    update();
}

void Line::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPoint origin = pos();
    const QPoint a = twips::toPixels(QPoint(m_x1, m_y1)) - origin;
    const QPoint b = twips::toPixels(QPoint(m_x2, m_y2)) - origin;
    const int before = (m_width - 1) / 2;
    const QRect r = QRect(a, b).normalized().adjusted(-before, -before, m_width - 1 - before,
                                                      m_width - 1 - before);
    // An upright or level line fills its rectangle exactly; a slanted one needs the pen.
    if (a.x() == b.x() || a.y() == b.y()) {
        p.fillRect(r, m_color);
        return;
    }
    p.setPen(QPen(m_color, m_width));
    p.drawLine(a, b);
}
