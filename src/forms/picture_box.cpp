/*
 * Keeps what is drawn in an image in memory and paints the widget from that image. Drawing,
 * clearing, painting and reading it each call ensureSurface first, which fits the image to the
 * box's present size and pixel ratio.
 */
#include "forms/picture_box.h"

#include "forms/mouse.h"
#include "forms/twips.h"

#include <QMouseEvent>
#include <QPainter>

PictureBox::PictureBox(QWidget* form) : QWidget(form) {
    setMouseTracking(true);
    // Qt then skips erasing the background, since paintEvent covers the box with the surface.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setTwipsGeometry(int left, int top, int width, int height) {
    setGeometry(twips::toPixels(left, top, width, height));
}

void PictureBox::setBackColor(const QColor& color) {
    // Pixels already on the surface keep their old colour until cls().
    m_backColor = color;
    update();
}

void PictureBox::cls() {
    ensureSurface();
    m_surface.fill(m_backColor);
    update();
}

void PictureBox::drawPicture(const QPixmap& picture, int x, int y) {
    if (picture.isNull())
        return;
    ensureSurface();
    QPainter p(&m_surface);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(QPoint(x, y), picture.deviceIndependentSize().toSize()), picture);
    p.end();
    update();
}

// Sized on demand rather than on resize events, which a hidden widget gets only once shown.
// The surface has the screen's own pixels, so an icon drawn for a dense screen stays sharp.
void PictureBox::ensureSurface() {
    const qreal ratio = devicePixelRatioF();
    if (m_surface.deviceIndependentSize() == QSizeF(size()) &&
        m_surface.devicePixelRatio() == ratio)
        return;
    // A box of 100 by 50 at a ratio of 1.5 gets 150 by 75 pixels.
    QImage next((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    next.setDevicePixelRatio(ratio);
    next.fill(m_backColor);
    if (!m_surface.isNull()) {
        QPainter p(&next);
        // Old drawings keep their place from the top-left corner; a larger box shows the
        // background colour in its new part, a smaller one loses what falls outside.
        p.drawImage(0, 0, m_surface);
    }
    m_surface = next;
}

void PictureBox::paintEvent(QPaintEvent*) {
    ensureSurface();
    QPainter p(this);
    p.drawImage(0, 0, m_surface);
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    mouse::deliverMove(this, event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    mouse::deliverRelease(this, event);
}
