#pragma once

#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>

// The screen's metrics as the windows' code counts: in twips, from the primary screen's corner.
// The primary screen is the one the bar lies on, and the panels and dialogs with it.
namespace screen {

// The primary screen's top-left corner on the desktop, in pixels; the windows' positions and
// the pointer's count from there.
QPoint origin();
// The primary screen on the desktop, in pixels.
QRect geometry();

int widthTwips();
int heightTwips();
// Twips per pixel horizontally: always twips::perPixel, whatever the screen. Qt's device pixel
// ratio takes care of dense screens, so the windows never see another ratio.
double twipsPerPixelX();

// The part of the primary screen that no panel keeps, on the desktop in pixels: where windows
// go so that none lies under a panel. The whole screen where the work area told is none that
// panels could leave.
QRect workArea();
// `area` as a work area on `monitor`: its part on the monitor, or the monitor itself where
// that part is empty or far too small to be what panels leave.
QRect usableArea(QRect area, const QRect& monitor);
// The work area where it holds a window of `window`'s size (pixels), else the whole screen:
// a window is better over a panel than past the screen's edge.
QRect workAreaFor(QSize window);
// workAreaFor() in twips from the primary screen's corner, for a window `window` twips big.
QRect workAreaTwips(QSize window);
// Where the work area comes from (on the desktop, in pixels) from here on: the desktop, which
// may know its panels better than the toolkit does. Where there is no source, or it gives none,
// the toolkit's available geometry of the primary screen is the work area.
void setWorkAreaSource(std::function<std::optional<QRect>()> source);

} // namespace screen
