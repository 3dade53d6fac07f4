#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

// What the windows ask of the desktop. One Linux implementation (createDesktopShell); tests
// pass their own.
class Shell {
public:
    virtual ~Shell() = default;

    // The working folder handed to everything opened; the whole file system's root.
    static QString workingFolder() { return QStringLiteral("/"); }

    // Opens a program, document, folder, .desktop entry or web address with the desktop's own
    // means, starting it in `folder`. Never goes through a shell, so no character of `file`
    // changes what runs. Returns a number above 32 on success, 2 when the file, or any program
    // able to open the address, cannot be found, and another number up to 32 for other
    // failures.
    virtual int execute(const QString& file, const QString& folder) = 0;

    // The icon the file carries or names, drawn at 16 x 16; a null pixmap when it has none.
    virtual QPixmap fileIcon(const QString& path) = 0;

    // The pointer's position in pixels from the primary screen's top-left corner.
    virtual QPoint cursorPos() = 0;

    // Puts a shown window into the always-in-front class (or back into the normal one) without
    // recreating it, and gives it `geometry` (pixels from the primary screen's top-left).
    virtual void setWindowPos(QWidget* window, bool topmost, const QRect& geometry) = 0;

    // Makes `bar` the strip across the top of the screen that the window manager keeps free,
    // below any panel that holds the top edge already. Called before the bar is first shown.
    virtual void keepTopStrip(QWidget* bar) = 0;
};

namespace shell {
inline constexpr int notFound = 2;
inline constexpr int succeeded = 33;
} // namespace shell
