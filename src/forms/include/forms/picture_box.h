#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

// A child window with a background colour and a drawing surface kept in memory, so whatever
// was drawn survives repaints until the next Cls.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* form);

    void setTwipsGeometry(int left, int top, int width, int height);
    void setBackColor(const QColor& color);
    QColor backColor() const { return m_backColor; }
    void cls();
    void drawPicture(const QPixmap& picture, int x = 0, int y = 0);
    // What the box shows, in the screen's pixels (its size times the device pixel ratio).
    const QImage& surface() {
        ensureSurface();
        return m_surface;
    }

signals:
    void mouseMoved(int button, int shift, int x, int y);
    void mouseReleased(int button, int shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ensureSurface();

    QColor m_backColor;
    QImage m_surface;
};
