/*
 * Loads a picture by name at the resolution that suits the application's pixel ratio. The plain
 * picture is read first in each case, because its size sets the size of the result.
 */
#include "forms/pictures.h"

#include <QGuiApplication>
#include <QImage>

#include <cmath>

namespace pictures {

QPixmap picture(const QString& name) {
    const QString path = QStringLiteral(":/art/%1.png").arg(name);
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage image(path);
    if (ratio <= 1 || image.isNull())
        return QPixmap::fromImage(image);
    QImage dense(QStringLiteral(":/art/%1@2x.png").arg(name));
    if (dense.isNull())
        return QPixmap::fromImage(image);
    const QSize size = image.size();
    // At a ratio of 1.5, a 32 by 32 picture becomes 48 by 48 pixels, which still count as 32 by
    // 32.
    if (ratio != 2) {
        const QSize pixels(int(std::lround(size.width() * ratio)),
                           int(std::lround(size.height() * ratio)));
        dense = dense.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    dense.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(dense);
}

} // namespace pictures
