/*
 * Keeps a line's two ends in twips as they were given, while the widget's rectangle follows in
 * pixels. Every change goes through setPoints, so ends and rectangle stay together.
 */
#pragma once

#include <QColor>
#include <QWidget>

// A straight line between two twips points. It never takes the pointer.
class Line : public QWidget {
    Q_OBJECT
public:
    Line(QWidget* form, const QColor& color, int x1, int y1, int x2, int y2, int width = 1);

    void setPoints(int x1, int y1, int x2, int y2);
    void setX2(int x2) { setPoints(m_x1, m_y1, x2, m_y2); }
    // Both ends take `y`, so a slanted line becomes horizontal.
    void setY(int y) { setPoints(m_x1, y, m_x2, y); }
    int x1() const { return m_x1; }
    int y1() const { return m_y1; }
    int x2() const { return m_x2; }
    int y2() const { return m_y2; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_x1, m_y1, m_x2, m_y2;
    int m_width;
};
