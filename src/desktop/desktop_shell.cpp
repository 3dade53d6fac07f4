#include "desktop/desktop_shell.h"

#include "desktop/file_icons.h"
#include "desktop/launch.h"
#include "desktop/minute_clock.h"
#include "desktop/pointer_motion.h"
#include "desktop/pointer_position.h"
#include "desktop/screen_watch.h"
#include "desktop/shell_target.h"
#include "desktop/stacking.h"
#include "desktop/top_strip.h"
#include "desktop/window_hints.h"
#include "desktop/work_area.h"
#include "desktop/x11.h"
#include "forms/screen.h"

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
        const ShellTarget target = shell::findTarget(file, folder);
        if (target.kind == ShellTarget::Kind::missing)
            return {shell::notFound, OpenFailure::notFound};
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            return {shell::pathNotFound, OpenFailure::notFound};
        return shell::openTarget(target, folder);
    }

    QPixmap fileIcon(const QString& path) override { return shell::fileIcon16(path); }

    QPoint cursorPos() override {
        const std::optional<QPoint> asked = m_pointer.position();
        return (asked ? *asked : QCursor::pos()) - screen::origin();
    }

    bool watchPointer(std::function<void()> moved) override {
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
        window->setGeometry(geometry.translated(screen::origin()));
    }

    // The bar starts in the normal class, where a window brought forward covers it, as after
    // setWindowPos(bar, false, ...): window managers would otherwise keep a dock above all.
    void keepTopStrip(QWidget* bar) override {
        shell::keepTopStrip(bar);
        shell::setAlwaysInFront(bar, false);
    }

    void watchScreens(std::function<void()> changed) override {
        m_screens.reset();
        if (changed)
            m_screens = std::make_unique<ScreenWatch>(std::move(changed));
    }

private:
    PointerPosition m_pointer;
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
