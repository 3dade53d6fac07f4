#pragma once

#include "tray/tray_press.h"

// The window mouse messages the resident window acts on.
namespace traymsg {
inline constexpr int leftButtonDown = 513;
inline constexpr int rightButtonDown = 516;
} // namespace traymsg

// The mouse message a press on the tray icon stands for.
int trayMouseMessage(const TrayPress& press);

// Decodes a tray mouse message from the X position it arrives in: the message number times
// the screen's twips per pixel.
int trayMessageNumber(double x, double twipsPerPixelX);
