#pragma once

#include "forms/control.h"

#include <QPixmap>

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
