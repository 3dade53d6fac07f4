#include "desktop/desktop_shell.h"

#include "forms/screen.h"
#include "gio/file_icons.h"
#include "gio/launch.h"
#include "gio/shell_target.h"
#include "minute_clock.h"
#include "pointer_follower.h"
#include "x11/pointer_connection.h"
#include "x11/stacking.h"
#include "x11/top_strip.h"
#include "x11/window_hints.h"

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
            return {shell::notFound, OpenFailure::notFound};
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            return {shell::pathNotFound, OpenFailure::notFound};
        return shell::openTarget(target, folder);
    }

    QPixmap fileIcon(const QString& path) override { return shell::fileIcon16(path); }

    void followPointer(QTimer& pace, std::function<void(QPoint)> seen) override {
        if (!seen) {
            if (m_follower)
                m_follower->follow(pace, nullptr);
            return;
        }
        // Made on first use: a program whose eyes stay hidden never looks at the pointer.
        if (!m_follower) {
            if (PointerConnection::available())
                m_pointer = std::make_unique<PointerConnection>();
            else
                m_pointer = std::make_unique<PointerDisplay>();
            m_follower = std::make_unique<PointerFollower>(*m_pointer);
        }
        m_follower->follow(pace,
                           [seen = std::move(seen)](QPoint at) { seen(at - screen::origin()); });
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

    void keepTopStrip(QWidget* bar) override { shell::keepTopStrip(bar); }

private:
    std::unique_ptr<PointerDisplay> m_pointer;
    std::unique_ptr<PointerFollower> m_follower;
    std::unique_ptr<MinuteClock> m_minutes;
};

} // namespace

std::unique_ptr<Shell> createDesktopShell() {
    // Under a bare window manager Qt knows no icon theme beyond hicolor, which holds few
    // program icons; the desktop's usual theme fills the gaps where it is installed.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    return std::make_unique<DesktopShell>();
}
