#pragma once

#include <QString>

// Screen metrics and program facts the windows need, in the units their code uses.
namespace screen {

int widthTwips();
int heightTwips();
// Twips per pixel horizontally, as the screen reports it.
double twipsPerPixelX();
// The folder the executable lives in.
QString programFolder();

} // namespace screen
