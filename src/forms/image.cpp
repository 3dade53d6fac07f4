#include "forms/image.h"

#include "forms/pictures.h"

#include <QPainter>

Image::Image(QWidget* form) : Control(form) {}

void Image::setPicture(const QPixmap& picture) {
    m_name.clear();
    if (picture.cacheKey() == m_picture.cacheKey())
        return;
    m_picture = picture;
    if (!picture.isNull())
        resize(picture.deviceIndependentSize().toSize());
    update();
}

void Image::setPictureName(const QString& name) {
    m_name = name;
    update();
}

// Reading the file changes nothing anyone could see, so asking stays a const affair.
QPixmap Image::picture() const {
    const_cast<Image*>(this)->readNamedPicture();
    return m_picture;
}

// Asked for in a paint, so the image is not marked for another one.
void Image::readNamedPicture() {
    if (m_name.isEmpty())
        return;
    m_picture = pictures::picture(m_name);
    m_name.clear();
    if (!m_picture.isNull() && size() != m_picture.deviceIndependentSize().toSize())
        resize(m_picture.deviceIndependentSize().toSize());
}

void Image::paintEvent(QPaintEvent*) {
    readNamedPicture();
    if (m_picture.isNull())
        return;
    QPainter p(this);
    // A picture for another density than the screen's is scaled smoothly, never in blocks.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(0, 0, m_picture);
}
