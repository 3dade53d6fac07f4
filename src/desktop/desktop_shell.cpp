#include "desktop/desktop_shell.h"

#include "forms/screen.h"
#include "gio/file_icons.h"
#include "gio/launch.h"
#include "gio/shell_target.h"
#include "minute_clock.h"
#include "wayland/layers.h"
#include "wayland/surface_pointer.h"
#include "wine/windows_side.h"
#include "x11/pointer_motion.h"
#include "x11/pointer_position.h"
#include "x11/screen_watch.h"
#include "x11/stacking.h"
#include "x11/top_strip.h"
#include "x11/window_hints.h"
#include "x11/work_area.h"
#include "x11/x11.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace {

// The work area of the primary screen as the desktop's panels leave it, in the toolkit's
// pixels: each screen keeps its top-left corner on the X server and scales from there.
QRect primaryWorkArea() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    const QRect logical = primary->geometry();
    const qreal ratio = primary->devicePixelRatio();
    const QPoint corner = logical.topLeft();
    const QRect native = shell::workAreaOn(QRect(corner, logical.size() * ratio));
    const QPoint from = corner + (native.topLeft() - corner) / ratio;
    const QPoint to = corner + (native.bottomRight() + QPoint(1, 1) - corner) / ratio;
    return QRect(from, to - QPoint(1, 1));
}

class DesktopShell final : public Shell {
public:
    DesktopShell() {
        shell::installWindowHints();
        if (x11::connection())
            screen::setWorkAreaSource(primaryWorkArea);
    }
    ~DesktopShell() override {
        if (x11::connection())
            screen::setWorkAreaSource({});
    }

    Opened open(const QString& file, const QString& folder) override {
        const wine::Reading reading = wine::read(file);
        if (reading.stop)
            return *reading.stop;
        const ShellTarget target = shell::findTarget(reading.path, folder);
        if (target.kind == ShellTarget::Kind::missing)
            return {shell::notFound, OpenFailure::notFound};
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            return {shell::pathNotFound, OpenFailure::notFound};
        if (isWindowsProgram(target))
            return wine::start(target.location, folder);
        return shell::openTarget(target, folder);
    }

    QPixmap fileIcon(const QString& path) override { return shell::fileIcon16(path); }

    QString entryPathFor(const QString& chosen) override { return wine::entryText(chosen); }

    QPoint cursorPos() override {
        const std::optional<QPoint> asked = m_pointer.position();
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

    // The bar starts in the normal class, where a window brought forward covers it, as after
    // setWindowPos(bar, false, ...): window managers would otherwise keep a dock above all.
    void keepTopStrip(QWidget* bar) override {
        shell::keepTopStrip(bar);
        shell::setAlwaysInFront(bar, false);
        wayland::keepTopStrip(bar);
    }

    void watchScreens(std::function<void()> changed) override {
        m_screens.reset();
        if (changed)
            m_screens = std::make_unique<ScreenWatch>(std::move(changed));
    }

private:
    bool watchOwnSurfaces(std::function<void()> moved) {
        if (!m_surfaces)
            m_surfaces = std::make_unique<SurfacePointer>();
        m_surfaces->disconnect();
        if (!moved) {
            m_surfaces->stop();
            return true;
        }
        m_surfaces->start();
        QObject::connect(m_surfaces.get(), &SurfacePointer::moved, m_surfaces.get(), moved);
        return true;
    }

    // A file, never a folder, whatever its content: Windows goes by the name alone.
    static bool isWindowsProgram(const ShellTarget& target) {
        return (target.kind == ShellTarget::Kind::program ||
                target.kind == ShellTarget::Kind::document) &&
               wine::isWindowsProgramName(target.location);
    }

    PointerPosition m_pointer;
    std::unique_ptr<SurfacePointer> m_surfaces;
    std::unique_ptr<PointerMotion> m_motion;
    std::unique_ptr<MinuteClock> m_minutes;
    std::unique_ptr<ScreenWatch> m_screens;
};

} // namespace

std::unique_ptr<Shell> createDesktopShell() {
    // Under a bare window manager Qt knows no icon theme beyond hicolor, which holds few
    // program icons; the desktop's usual theme fills the gaps where it is installed.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    return std::make_unique<DesktopShell>();
}
