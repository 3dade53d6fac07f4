#pragma once

#include <QPoint>

// A press on the tray icon, as its host reports it.
struct TrayPress {
    enum class Button { Left, Right };
    enum class Kind { Press, DoubleClick };

    Button button = Button::Left;
    Kind kind = Kind::Press;
    // On the screen, in pixels; null when the host does not say where.
    QPoint position;

    friend bool operator==(const TrayPress&, const TrayPress&) = default;
};
