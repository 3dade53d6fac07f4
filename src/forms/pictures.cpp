#include "forms/pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace pictures {

// Told the format and kept from guessing, the reader takes its own PNG reader at once; left to
// itself, it loads every image plugin there is (SVG with its library, JPEG, ...) just to ask
// each whether the file is its kind.
QImage png(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap picture(const QString& name) {
    const QString path = QStringLiteral(":/art/%1.png").arg(name);
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage image = png(path);
    if (ratio <= 1 || image.isNull())
        return QPixmap::fromImage(image);
    QImage dense = png(QStringLiteral(":/art/%1@2x.png").arg(name));
    if (dense.isNull())
        return QPixmap::fromImage(image);
    const QSize size = image.size();
    if (ratio != 2) {
        const QSize pixels(int(std::lround(size.width() * ratio)),
                           int(std::lround(size.height() * ratio)));
        dense = dense.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    dense.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(dense);
}

} // namespace pictures
