#include "forms/image.h"

#include <QPainter>

Image::Image(QWidget* form) : Control(form) {}

void Image::setPicture(const QPixmap& picture) {
    if (picture.cacheKey() == m_picture.cacheKey())
        return;
    m_picture = picture;
    if (!picture.isNull())
        resize(picture.deviceIndependentSize().toSize());
    update();
}

void Image::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter p(this);
    // A picture for another density than the screen's is scaled smoothly, never in blocks.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(0, 0, m_picture);
}
