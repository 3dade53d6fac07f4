#pragma once

#include <QPoint>

// The screen's metrics as the windows' code counts: in twips, from the primary screen's corner.
namespace screen {

// The primary screen's top-left corner on the desktop, in pixels; the windows' positions and
// the pointer's count from there.
QPoint origin();

int widthTwips();
int heightTwips();
// Twips per pixel horizontally: always twips::perPixel, whatever the screen. Qt's device pixel
// ratio takes care of dense screens, so the windows never see another ratio.
double twipsPerPixelX();

} // namespace screen
