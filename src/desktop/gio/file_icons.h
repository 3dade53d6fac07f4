#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

namespace gio {

// The icon `path` carries or names, drawn on a transparent 16 x 16 square (at the screen's
// pixel ratio): a desktop entry's Icon, an image or icon file's own picture, an executable's
// installed desktop entry icon or else the generic program icon. Documents, folders, addresses
// and missing files have none and give a null pixmap, as every file does when GIO would not
// load. Icons are kept: a path is looked at again only when its file's size, modification time
// or identity, or the icon theme, has changed, and a theme is searched once per icon name.
QPixmap fileIcon16(const QString& path);

// The icon fileIcon16 last gave for `path` and kept, in this start or an earlier one, with
// nothing looked at but what is kept; none when nothing is kept for it.
std::optional<QPixmap> lastFileIcon16(const QString& path);

} // namespace gio
