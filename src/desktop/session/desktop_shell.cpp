#include "desktop/desktop_shell.h"

#include "clock/minute_clock.h"
#include "forms/screen.h"
#include "gio/file_icons.h"
#include "gio/launch.h"
#include "gio/shell_target.h"
#include "pointer/pointer_follower.h"
#include "wayland/layers.h"
#include "wayland/surface_pointer.h"
#include "wine/windows_path.h"
#include "wine/windows_side.h"
#include "x11/keyboard_lender.h"
#include "x11/pointer_connection.h"
#include "x11/screen_watch.h"
#include "x11/stacking.h"
#include "x11/top_strip.h"
#include "x11/window_hints.h"
#include "x11/work_area.h"
#include "x11/x11.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStandardPaths>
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
    const QRect native = x11::workAreaOn(QRect(corner, logical.size() * ratio));
    const QPoint from = corner + (native.topLeft() - corner) / ratio;
    const QPoint to = corner + (native.bottomRight() + QPoint(1, 1) - corner) / ratio;
    return QRect(from, to - QPoint(1, 1));
}

class DesktopShell final : public Shell {
public:
    DesktopShell() { x11::installWindowHints(); }

    Opened open(const QString& file, const QString& folder) override {
        const wine::Reading reading = wine::read(file);
        if (reading.stop)
            return *reading.stop;
        ShellTarget target = gio::findTarget(reading.path, folder);
        // A Windows program named alone is found where Windows finds it.
        if (target.kind == ShellTarget::Kind::missing) {
            if (const QString inWindows = wine::systemProgram(file); !inWindows.isEmpty())
                target = gio::findTarget(inWindows, folder);
        }
        if (target.kind == ShellTarget::Kind::missing)
            return Opened::notFound;
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            return Opened::folderNotFound;
        if (isFile(target) && hasExtension(target, ".url"))
            return openInternetShortcut(target.location, folder);
        if (isFile(target) && hasExtension(target, ".lnk"))
            return openShortcut(file, target.location, folder, shortcutDepth);
        if (isWindowsProgram(target))
            return wine::start(target.location, {}, failedStart(file));
        if (isFile(target) && !wine::windowsViewerFor(target.location).isEmpty())
            return wine::openInViewer(target.location, failedStart(file));
        return gio::openTarget(target, folder);
    }

    void watchFailedStarts(std::function<void(const QString&, Opened)> failed) override {
        *m_failedStarts = std::move(failed);
    }

    void lookUpFileIcons(const QStringList& paths, FileIconFound found) override {
        m_icons.lookUp(paths, std::move(found));
    }
    std::optional<QPixmap> lastFileIcon(const QString& path) override { return m_icons.last(path); }
    QPixmap genericFileIcon() override { return m_icons.generic(); }

    QString entryPathFor(const QString& chosen) override { return wine::entryText(chosen); }

    void followPointer(QTimer& pace, std::function<void(QPoint)> seen) override {
        if (!seen) {
            if (m_follower)
                m_follower->follow(pace, nullptr);
            return;
        }
        // Made on first use: a program whose eyes stay hidden never looks at the pointer.
        if (!m_follower) {
            if (SurfacePointer::applies())
                m_pointer = std::make_unique<SurfacePointer>();
            else if (PointerConnection::available())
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
        x11::setAlwaysInFront(window, topmost);
        wayland::setInFront(window, topmost);
        window->setGeometry(geometry.translated(screen::origin()));
    }

    // The bar starts in the normal class, where a window brought forward covers it, as after
    // setWindowPos(bar, false, ...): window managers would otherwise keep a dock above all.
    void keepTopStrip(QWidget* bar) override {
        x11::keepTopStrip(bar);
        x11::setAlwaysInFront(bar, false);
        wayland::keepTopStrip(bar);
        wayland::setInFront(bar, false);
    }

    void lendKeyboard(QWidget* window) override {
        x11::lendKeyboard(window);
        wayland::lendKeyboard(window);
    }

    std::optional<QRect> workArea() override {
        if (!x11::connection())
            return std::nullopt;
        return primaryWorkArea();
    }

    void watchScreens(std::function<void()> changed) override {
        m_screens.reset();
        if (changed)
            m_screens = std::make_unique<ScreenWatch>(screen::workArea, std::move(changed));
    }

    void flush() override { x11::flush(); }

private:
    // How many shortcuts to shortcuts are followed before the chain is taken for a loop.
    static constexpr int shortcutDepth = 4;

    // A file, never a folder, whatever its content: Windows goes by the name alone.
    static bool isFile(const ShellTarget& target) {
        return target.kind == ShellTarget::Kind::program ||
               target.kind == ShellTarget::Kind::document;
    }
    static bool hasExtension(const ShellTarget& target, const char* extension) {
        return target.location.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
    }
    static bool isWindowsProgram(const ShellTarget& target) {
        return isFile(target) && wine::isWindowsProgramName(target.location);
    }

    // Opened, never run, as a double click on a document opens it: a shortcut's Linux target
    // or a file an internet shortcut names could otherwise run commands the list never showed.
    static Opened openAsDocument(ShellTarget target, const QString& folder) {
        if (target.kind == ShellTarget::Kind::program ||
            target.kind == ShellTarget::Kind::desktopEntry)
            target.kind = ShellTarget::Kind::document;
        return gio::openTarget(target, folder);
    }

    // A Windows program the shortcut names is started itself, in the shortcut's folder and
    // with its arguments; every other target is the Linux file it is.
    Opened openShortcut(const QString& entry, const QString& path, const QString& folder,
                        int depth) {
        const wine::Shortcut shortcut = wine::followShortcut(path);
        if (shortcut.target.stop)
            return *shortcut.target.stop;
        const ShellTarget target = gio::findTarget(shortcut.target.path, folder);
        if (target.kind == ShellTarget::Kind::missing)
            return Opened::notFound;
        if (isFile(target) && hasExtension(target, ".lnk"))
            return depth > 0 ? openShortcut(entry, target.location, folder, depth - 1)
                             : Opened::notFound;
        if (isWindowsProgram(target))
            return wine::start(target.location, shortcut.startIn, failedStart(entry));
        if (isFile(target) && !wine::windowsViewerFor(target.location).isEmpty())
            return wine::openInViewer(target.location, failedStart(entry));
        return openAsDocument(target, folder);
    }

    Opened openInternetShortcut(const QString& path, const QString& folder) {
        const QString address = wine::internetShortcutAddress(path);
        if (address.isEmpty())
            return Opened::notFound;
        const ShellTarget target = gio::findTarget(address, folder);
        if (target.kind == ShellTarget::Kind::missing)
            return Opened::notFound;
        return openAsDocument(target, folder);
    }

    // Tells whoever watches that the start of `entry` failed after all, while both live.
    std::function<void()> failedStart(const QString& entry) const {
        return [watch = std::weak_ptr(m_failedStarts), entry] {
            if (const auto failed = watch.lock(); failed && *failed)
                (*failed)(entry, Opened::wineCouldNotStart);
        };
    }

    std::shared_ptr<std::function<void(const QString&, Opened)>> m_failedStarts =
        std::make_shared<std::function<void(const QString&, Opened)>>();

    // Kept in the user's cache, so that a new start shows them without asking the desktop's
    // databases and icon theme again.
    static QString iconCacheFile() {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        return folder.isEmpty() ? QString() : folder + QStringLiteral("/tenmado/icons");
    }

    gio::FileIcons m_icons{iconCacheFile()};
    std::unique_ptr<PointerDisplay> m_pointer;
    std::unique_ptr<PointerFollower> m_follower;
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
