/*
 * Implements the controls that windows are built from: labels, images, lines and a picture box
 * with its own drawing surface. Positions arrive in twips and become pixels when geometry is set.
 * Setters store a value and ask for a repaint, and the paint events draw from what is stored.
 * Mouse events pass through shared helpers and leave as signals. Controls and lines lower
 * themselves on creation, so the first one created lies on top; picture boxes do not.
 */
#include "platform/controls.h"

#include "platform/form.h"
#include "platform/twips.h"

#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

Control::Control(QWidget* form) : QWidget(form) {
    // Without tracking, Qt reports moves only while a button is held, and plain hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Each new control goes under those created before it.
    lower();
}

void Control::setTwipsGeometry(int left, int top, int width, int height) {
    setGeometry(twips::toPixels(left, top, width, height));
}

void Control::moveTwips(int left, int top) {
    move(twips::toPixels(left), twips::toPixels(top));
}

// Read back from the pixel position, so it can differ from the value that was set: at 15 twips a
// pixel only multiples of 15 come back.
int Control::leftTwips() const {
    return twips::fromPixels(x());
}
int Control::topTwips() const {
    return twips::fromPixels(y());
}

void Control::mouseMoveEvent(QMouseEvent* event) {
    const mouse::Event m = mouse::moved(event);
    emit mouseMoved(m.button, m.shift, m.x, m.y);
}

void Control::mouseReleaseEvent(QMouseEvent* event) {
    const mouse::Event m = mouse::released(event);
    emit mouseReleased(m.button, m.shift, m.x, m.y);
    // The click follows the release signal and still uses this control, so a slot on mouseReleased
    // must not delete it directly.
    if (mouse::isClick(this, event))
        emit clicked();
}

Label::Label(QWidget* form) : Control(form) {}

void Label::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void Label::setForeColor(const QColor& color) {
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    update();
}

void Label::setBackColor(const QColor& color) {
    if (color == m_backColor)
        return;
    m_backColor = color;
    // A transparent label does not paint its background; the colour is kept and shows once the
    // label turns opaque.
    if (!m_transparent)
        update();
}

void Label::setTransparent(bool transparent) {
    m_transparent = transparent;
    update();
}

void Label::setLabelFont(const QFont& font) {
    setFont(font);
    update();
}

void Label::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void Label::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_transparent)
        p.fillRect(rect(), m_backColor.isValid() ? m_backColor : palette().window().color());
    // Also guards the division by the number of lines below, which would be zero for an empty
    // caption.
    if (m_caption.isEmpty())
        return;
    p.setPen(m_foreColor.isValid() ? m_foreColor : palette().buttonText().color());
    // Text wraps within the label's width, one line every em as the labels were laid out
    // for, which is tighter than the line spacing of the fonts standing in here. Text that
    // overruns the label by a little is set a little tighter still so that it shows whole;
    // beyond that, a line that would not fit whole is left out rather than cut, since a cut
    // line shows as stray marks. The first line is always drawn.
    QTextLayout layout(m_caption, font());
    QTextOption option(m_alignment);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text this line takes, so it must be set before the next
        // createLine.
        line.setLineWidth(width());
        lines << line;
    }
    layout.endLayout();
    const int em = qMax(1, QFontInfo(font()).pixelSize());
    const int tightest = qMax(1, em * 85 / 100);
    // With an em of 15 the tightest pitch is 12. In a height of 40, three lines get 40 / 3 = 13
    // and all fit. Five lines would need 8, are held at 12, and only 40 / 12 = 3 are drawn. A
    // single line stays at 15.
    const int pitch = qBound(tightest, height() / int(lines.size()), em);
    const qsizetype shown = qMax<qsizetype>(1, qMin(lines.size(), height() / pitch));
    // Drawing adds the line's own y to the point, so it is taken off first and line i lands
    // exactly at i * pitch.
    for (qsizetype i = 0; i < shown; ++i)
        lines[i].draw(&p, QPointF(0, i * pitch - lines[i].y()));
}

Image::Image(QWidget* form) : Control(form) {}

void Image::setPicture(const QPixmap& picture) {
    // The key identifies the pixmap's data, so copies of one pixmap match cheaply, while equal
    // pictures loaded separately count as different.
    if (picture.cacheKey() == m_picture.cacheKey())
        return;
    m_picture = picture;
    // A null picture empties the control but keeps its size, and with it the area that reports the
    // mouse.
    if (!picture.isNull())
        resize(picture.deviceIndependentSize().toSize());
    update();
}

void Image::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

Line::Line(QWidget* form, const QColor& color, int x1, int y1, int x2, int y2, int width)
    : QWidget(form), m_color(color), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_width(width) {
    // Lets the pointer reach whatever lies under the line, so lines do not interrupt hovering or
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    lower();
    setPoints(x1, y1, x2, y2);
}

void Line::setPoints(int x1, int y1, int x2, int y2) {
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    const QPoint a = twips::toPixels(QPoint(x1, y1));
    const QPoint b = twips::toPixels(QPoint(x2, y2));
    // The widget covers the line's pixels, widened to the pen on both sides.
    const int before = (m_width - 1) / 2;
    // An even width puts the spare pixel on the far side: width 2 gives 0 before and 1 after,
    // width 4 gives 1 and 2.
    const int after = m_width - 1 - before;
    // The rectangle includes both end points, so a horizontal line of width 1 is one pixel high,
    // not empty.
    setGeometry(QRect(a, b).normalized().adjusted(-before, -before, after, after));
    update();
}

void Line::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The end points are in the form's coordinates, but painting starts from the widget's own
    // corner.
    const QPoint origin = pos();
    const QPoint a = twips::toPixels(QPoint(m_x1, m_y1)) - origin;
    const QPoint b = twips::toPixels(QPoint(m_x2, m_y2)) - origin;
    const int before = (m_width - 1) / 2;
    const QRect r = QRect(a, b).normalized().adjusted(-before, -before, m_width - 1 - before,
                                                      m_width - 1 - before);
    // Level and upright lines are filled as rectangles, which covers exactly the pixels setPoints
    // reserved; only slanted ones need a pen.
    if (a.x() == b.x() || a.y() == b.y()) {
        p.fillRect(r, m_color);
        return;
    }
    p.setPen(QPen(m_color, m_width));
    p.drawLine(a, b);
}

PictureBox::PictureBox(QWidget* form) : QWidget(form) {
    setMouseTracking(true);
    // Qt then skips erasing the background, so paintEvent has to cover the whole widget; it
    // matches the surface to the widget's size first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setTwipsGeometry(int left, int top, int width, int height) {
    setGeometry(twips::toPixels(left, top, width, height));
}

// Pixels already on the surface stay as they are; the new colour appears with the next cls or in
// ground added by a resize.
void PictureBox::setBackColor(const QColor& color) {
    m_backColor = color;
    update();
}

void PictureBox::cls() {
    ensureSurface();
    m_surface.fill(m_backColor);
    update();
}

// Here x and y are pixels, not twips. The picture goes onto the surface, so it survives repaints
// until cls.
void PictureBox::drawPicture(const QPixmap& picture, int x, int y) {
    if (picture.isNull())
        return;
    ensureSurface();
    QPainter p(&m_surface);
    p.drawPixmap(QRect(QPoint(x, y), picture.deviceIndependentSize().toSize()), picture);
    p.end();
    update();
}

// Sized on demand rather than on resize events, which a hidden widget gets only once shown.
void PictureBox::ensureSurface() {
    if (m_surface.size() == size())
        return;
    QImage next(size(), QImage::Format_ARGB32_Premultiplied);
    next.fill(m_backColor);
    // Old pixels are kept from the top left corner. Growing from 100 to 150 wide leaves 50 columns
    // of back colour; shrinking loses what lies outside.
    if (!m_surface.isNull()) {
        QPainter p(&next);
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
    const mouse::Event m = mouse::moved(event);
    emit mouseMoved(m.button, m.shift, m.x, m.y);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const mouse::Event m = mouse::released(event);
    emit mouseReleased(m.button, m.shift, m.x, m.y);
}
