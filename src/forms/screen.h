#pragma once

#include <QPoint>
#include <QString>

// Screen metrics and program facts the windows need, in the units their code uses.
namespace screen {

// The primary screen's top-left corner on the desktop, in pixels; the windows' positions and
// the pointer's count from there.
QPoint origin();

int widthTwips();
int heightTwips();
// Twips per pixel horizontally, as the screen reports it.
double twipsPerPixelX();
// The folder the executable lives in.
QString programFolder();

} // namespace screen
