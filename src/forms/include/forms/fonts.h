#pragma once

#include <QFont>
#include <QString>

namespace fonts {

inline const QString pGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString gothic = QStringLiteral("ＭＳ ゴシック");
inline const QString impact = QStringLiteral("Impact");

// Maps the fonts the windows ask for onto fonts a Debian desktop has. Call once at start.
void installSubstitutes();

// A font by family and point size, as the windows' tables give them.
QFont font(const QString& family, double pointSize, bool bold = false);

} // namespace fonts
