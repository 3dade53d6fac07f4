/*
 * Answers what the program asks of the desktop by passing each request to the helper for it:
 * opening files, icons, the pointer, the minutes and the window order. Positions are relative to
 * screen::origin(): cursorPos subtracts it and setWindowPos adds it back. The pointer and minute
 * watches hold one callback each; a new one replaces the last, and an empty one ends the watch.
 * Their helper objects are made on demand.
 */
#include "desktop/desktop_shell.h"

#include "forms/screen.h"
#include "gio/file_icons.h"
#include "gio/launch.h"
#include "gio/shell_target.h"
#include "minute_clock.h"
#include "wayland/layers.h"
#include "wayland/surface_pointer.h"
#include "x11/pointer_motion.h"
#include "x11/pointer_position.h"
#include "x11/stacking.h"
#include "x11/top_strip.h"
#include "x11/window_hints.h"

#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QWidget>

#include <memory>

namespace {

class DesktopShell final : public Shell {
public:
    DesktopShell() { shell::installWindowHints(); }

    Opened open(const QString& file, const QString& folder) override {
        const ShellTarget target = shell::findTarget(file, folder);
        if (target.kind == ShellTarget::Kind::missing)
            return Opened::notFound;
        // Looked at only after the target, so when both are missing the answer is notFound. An
        // empty folder skips the check.
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            return Opened::folderNotFound;
        return shell::openTarget(target, folder);
    }

    QPixmap fileIcon(const QString& path) override { return shell::fileIcon16(path); }

    QPoint cursorPos() override {
        const std::optional<QPoint> asked = m_pointer.position();
        // With the origin at (1920, 0), a pointer at (2000, 50) is given as (80, 50).
        return (asked ? *asked : QCursor::pos()) - screen::origin();
    }

    bool watchPointer(std::function<void()> moved) override {
        if (SurfacePointer::applies())
            return watchOwnSurfaces(std::move(moved));
        if (!moved) {
            if (m_motion)
                m_motion->stop();
            return true;
        }
        // Made on first use: a program whose eyes stay hidden never looks at the pointer.
        if (!m_motion)
            m_motion = std::make_unique<PointerMotion>();
        // Drops the callback of an earlier call, which would otherwise run beside the new one. It
        // comes before start(), so a failed start leaves no callback connected.
        m_motion->disconnect();
        if (!m_motion->start())
            return false;
        QObject::connect(m_motion.get(), &PointerMotion::moved, m_motion.get(), moved);
        return true;
    }

    QDateTime now() override { return QDateTime::currentDateTime(); }

    void watchMinutes(std::function<void()> changed) override {
        if (!changed) {
            m_minutes.reset();
            return;
        }
        // The assignment destroys the earlier clock and its connection with it, so only the new
        // callback is left.
        m_minutes = std::make_unique<MinuteClock>();
        QObject::connect(m_minutes.get(), &MinuteClock::changed, m_minutes.get(), changed);
    }

    void setWindowPos(QWidget* window, bool topmost, const QRect& geometry) override {
        if (!window)
            return;
        shell::setAlwaysInFront(window, topmost);
        wayland::setInFront(window, topmost);
        window->setGeometry(geometry.translated(screen::origin()));
    }

    void keepTopStrip(QWidget* bar) override {
        shell::keepTopStrip(bar);
        wayland::keepTopStrip(bar);
    }

private:
    bool watchOwnSurfaces(std::function<void()> moved) {
        if (!m_surfaces)
            m_surfaces = std::make_unique<SurfacePointer>();
        // Done before the callback is tested for being empty, so ending the watch drops the old
        // connection as well.
        m_surfaces->disconnect();
        if (!moved) {
            m_surfaces->stop();
            return true;
        }
        m_surfaces->start();
        QObject::connect(m_surfaces.get(), &SurfacePointer::moved, m_surfaces.get(), moved);
        return true;
    }

    PointerPosition m_pointer;
    std::unique_ptr<SurfacePointer> m_surfaces;
    std::unique_ptr<PointerMotion> m_motion;
    std::unique_ptr<MinuteClock> m_minutes;
};

} // namespace

std::unique_ptr<Shell> createDesktopShell() {
    // Under a bare window manager Qt knows no icon theme beyond hicolor, which holds few
    // program icons; the desktop's usual theme fills the gaps where it is installed.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    return std::make_unique<DesktopShell>();
}
