/*
 * Serves an icon from pictures read once in the constructor and held in m_pictures. Painting goes
 * through pixmap(), which takes its source from closest() and its target size from actualSize(),
 * so both work from the same picture. Mode and state change nothing: a disabled icon looks like a
 * normal one.
 */
#include "forms/icon_pictures.h"

#include "forms/pictures.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

IconPictures::IconPictures(const QStringList& files) {
    for (const QString& file : files) {
        // Loaded as an image: a picture loaded from its file is kept in the shared cache too.
        const QPixmap picture = QPixmap::fromImage(pictures::png(file));
        // A file that gives no picture is skipped, so the list may stay empty and closest() then
        // returns null.
        if (!picture.isNull())
            m_pictures.append(picture);
    }
}

// QIcon takes ownership of the engine, so nothing here deletes it.
QIcon IconPictures::icon(const QStringList& files) {
    return QIcon(new IconPictures(files));
}

// The smallest picture that covers the size, else the largest: pictures are only scaled down.
const QPixmap* IconPictures::closest(const QSize& size) const {
    const QPixmap* best = nullptr;
    for (const QPixmap& picture : m_pictures) {
        const bool covers = picture.width() >= size.width() && picture.height() >= size.height();
        const bool bestCovers =
            best && best->width() >= size.width() && best->height() >= size.height();
        // With square pictures of 16, 32 and 48, asking for 24 moves from 16 to 32 and stays
        // there; asking for 64 ends at 48.
        if (!best || (covers && (!bestCovers || picture.width() < best->width())) ||
            (!covers && !bestCovers && picture.width() > best->width()))
            best = &picture;
    }
    return best;
}

void IconPictures::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                         QIcon::State state) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Asked for in device pixels: a rect 22 wide at ratio 2 wants 44. If the largest picture is
    // 32, it is drawn 16 wide, 3 in from the left.
    QPixmap shown = pixmap(rect.size() * ratio, mode, state);
    shown.setDevicePixelRatio(ratio);
    const QSize fits = shown.deviceIndependentSize().toSize();
    painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - fits.width()) / 2,
                                                      (rect.height() - fits.height()) / 2),
                              fits),
                        shown);
}

QSize IconPictures::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    const QPixmap* picture = closest(size);
    if (!picture)
        return {};
    QSize fits = picture->size();
    if (fits.width() > size.width() || fits.height() > size.height())
        fits.scale(size, Qt::KeepAspectRatio);
    return fits;
}

QPixmap IconPictures::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    const QPixmap* picture = closest(size);
    if (!picture)
        return {};
    const QSize wanted = actualSize(size, mode, state);
    if (picture->size() == wanted)
        return *picture;
    return picture->scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QList<QSize> IconPictures::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (const QPixmap& picture : m_pictures)
        sizes.append(picture.size());
    return sizes;
}

QIconEngine* IconPictures::clone() const {
    // Pixmaps are implicitly shared, so the copy duplicates no pixel data.
    return new IconPictures(*this);
}

QString IconPictures::key() const {
    return QStringLiteral("IconPictures");
}

bool IconPictures::isNull() {
    return m_pictures.isEmpty();
}
