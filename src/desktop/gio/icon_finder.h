#pragma once

#include "icons/icon_cache.h"

#include <QImage>
#include <QList>
#include <QString>

#include <stop_token>

// What a look at an entry's file found for its icon. Found away from the windows' thread, where
// no pixmap may be made and the icon theme is not to be asked: a picture is drawn on its square
// there, an icon of the theme is only named, for the windows' thread to draw.
struct FoundIcon {
    QImage picture;       // drawn on the transparent square; null when none
    QString themeName;    // else this icon of the theme, where named
    bool generic = false; // else the generic program icon
    // An icon tool failed (missing, stopped, timed out): what was found stands in for now and
    // is not kept as the entry's icon.
    bool failed = false;
    // Where the icon may be kept, the file it was drawn from and that file's stamp: empty for
    // what may yet change without a file changing (a missing file, an address).
    QString location;
    FileStamp stamp;
    // The further files it was drawn from: a shortcut's target, its icon's file.
    QList<IconSource> others;
};

namespace gio {

// The icon `path` carries or names, on a 16 x 16 square at `ratio` pixels a point: a desktop
// entry's Icon, an image or icon file's own picture, an executable's installed desktop entry
// icon or else the generic program icon, a Windows program's own first icon, a shortcut's own
// icon setting or its target's icon. Documents, folders, addresses and missing files have none,
// as every file does when GIO would not load. Only regular files are read. Callable from any
// thread once GIO is loaded; `stop` ends a wait for an icon tool.
FoundIcon findIcon(const QString& path, qreal ratio, std::stop_token stop);

// The generic program icon's name in the theme.
QString genericProgramIconName();

// `image` scaled to fit the 16 x 16 square at `ratio` pixels a point, and centred on it.
QImage onSquare(const QImage& image, qreal ratio);

} // namespace gio
