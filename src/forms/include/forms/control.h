#pragma once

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
