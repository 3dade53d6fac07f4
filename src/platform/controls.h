#pragma once

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>

// A windowless control: drawn on its form in a fixed stacking order where the control created
// earlier lies above the one created later, and taking the pointer over its whole rectangle
// while visible. Events carry the button and shift numbers of mouse:: and twips positions.
class Control : public QWidget {
    Q_OBJECT
public:
    explicit Control(QWidget* form);

    void setTwipsGeometry(int left, int top, int width, int height);
    void moveTwips(int left, int top);
    int leftTwips() const;
    int topTwips() const;

signals:
    void mouseMoved(int button, int shift, int x, int y);
    void mouseReleased(int button, int shift, int x, int y);
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class Label : public Control {
    Q_OBJECT
public:
    explicit Label(QWidget* form);

    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }
    void setForeColor(const QColor& color);
    QColor foreColor() const { return m_foreColor; }
    // Kept even while the background is transparent: the launcher uses it as a mark.
    void setBackColor(const QColor& color);
    QColor backColor() const { return m_backColor; }
    void setTransparent(bool transparent);
    bool isTransparent() const { return m_transparent; }
    void setLabelFont(const QFont& font);
    void setAlignment(Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QColor m_foreColor;
    QColor m_backColor;
    bool m_transparent = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// Sized to its picture once it has one; before that it keeps the size it was given.
class Image : public Control {
    Q_OBJECT
public:
    explicit Image(QWidget* form);

    void setPicture(const QPixmap& picture);
    QPixmap picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// A straight line between two twips points. It never takes the pointer.
class Line : public QWidget {
    Q_OBJECT
public:
    Line(QWidget* form, const QColor& color, int x1, int y1, int x2, int y2, int width = 1);

    void setPoints(int x1, int y1, int x2, int y2);
    void setX2(int x2) { setPoints(m_x1, m_y1, x2, m_y2); }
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
    // What the box shows, at its size in pixels.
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
