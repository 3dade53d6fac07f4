#include "core/tray_message.h"

#include <cmath>

int trayMouseMessage(const TrayPress& press) {
    // Each button has its three messages in a row, down, up and double-click, the right
    // button's after the left's; no host reports a release.
    const int first = press.button == TrayPress::Button::Left ? traymsg::leftButtonDown
                                                              : traymsg::rightButtonDown;
    switch (press.kind) {
    case TrayPress::Kind::Press:
        return first;
    case TrayPress::Kind::DoubleClick:
        return first + 2;
    }
    return 0;
}

int trayMessageNumber(double x, double twipsPerPixelX) {
    const long perPixel = std::lround(twipsPerPixelX);
    if (perPixel == 0)
        return 0;
    return int(std::lround(x) / perPixel);
}
