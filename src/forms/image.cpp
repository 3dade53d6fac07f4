#include "forms/image.h"

#include <QPainter>

Image::Image(QWidget* form) : Control(form) {}

void Image::setPicture(const QPixmap& picture) {
    m_file.clear();
    if (picture.cacheKey() == m_picture.cacheKey())
        return;
    m_picture = picture;
    if (!picture.isNull())
        resize(picture.deviceIndependentSize().toSize());
    update();
}

void Image::setPictureFile(const QString& file) {
    m_file = file;
    update();
}

// Reading the file changes nothing anyone could see, so asking stays a const affair.
QPixmap Image::picture() const {
    const_cast<Image*>(this)->readPictureFile();
    return m_picture;
}

// Asked for in a paint, so the image is not marked for another one.
void Image::readPictureFile() {
    if (m_file.isEmpty())
        return;
    m_picture = QPixmap(m_file);
    m_file.clear();
    if (!m_picture.isNull() && size() != m_picture.deviceIndependentSize().toSize())
        resize(m_picture.deviceIndependentSize().toSize());
}

void Image::paintEvent(QPaintEvent*) {
    readPictureFile();
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
