#pragma once

#include "forms/control.h"

#include <QPixmap>
#include <QString>

// Sized to its picture once it has one; before that it keeps the size it was given.
class Image : public Control {
    Q_OBJECT
public:
    explicit Image(QWidget* form);

    void setPicture(const QPixmap& picture);
    // The program's picture `name` (see pictures::picture), read when it is first drawn or
    // asked for: a hidden image costs nothing until it is shown, and a shown one is read in its
    // window's first paint, once the window is on the screen. The image keeps the size it was
    // given until then.
    void setPictureName(const QString& name);
    QPixmap picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void readNamedPicture();

    QPixmap m_picture;
    QString m_name;
};
