#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

namespace pictures {

// The program's picture `name` (":/art/<name>.png") for the screen's resolution, in the
// picture's own size in device-independent pixels. On a dense screen it comes from the
// picture drawn at twice the size (<name>@2x.png), taken as it is at twice the density and
// scaled down smoothly in between, so nothing is ever blown up pixel by pixel.
QPixmap picture(const QString& name);

// The PNG file at `path`, read without looking for any other kind of picture.
QImage png(const QString& path);

} // namespace pictures
