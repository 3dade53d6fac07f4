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
    // The picture in `file`, read when it is first drawn or asked for: a hidden image costs
    // nothing until it is shown, and a shown one is read in its window's first paint, once the
    // window is on the screen. The image keeps the size it was given until then.
    void setPictureFile(const QString& file);
    QPixmap picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void readPictureFile();

    QPixmap m_picture;
    QString m_file;
};
