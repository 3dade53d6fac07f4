#include "desktop/desktop_shell.h"

#include "desktop/file_icons.h"
#include "desktop/launch.h"
#include "desktop/shell_target.h"
#include "desktop/stacking.h"
#include "desktop/top_strip.h"
#include "desktop/window_hints.h"
#include "forms/screen.h"

#include <QCursor>
#include <QFileInfo>
#include <QWidget>

namespace {

class DesktopShell final : public Shell {
public:
    DesktopShell() { shell::installWindowHints(); }

    int execute(const QString& file, const QString& folder) override {
        const ShellTarget target = shell::findTarget(file, folder);
        if (target.kind == ShellTarget::Kind::missing)
            return shell::notFound;
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            return shell::pathNotFound;
        return shell::openTarget(target, folder);
    }

    QPixmap fileIcon(const QString& path) override { return shell::fileIcon16(path); }

    QPoint cursorPos() override { return QCursor::pos() - screen::origin(); }

    void setWindowPos(QWidget* window, bool topmost, const QRect& geometry) override {
        if (!window)
            return;
        shell::setAlwaysInFront(window, topmost);
        window->setGeometry(geometry.translated(screen::origin()));
    }

    void keepTopStrip(QWidget* bar) override { shell::keepTopStrip(bar); }
};

} // namespace

std::unique_ptr<Shell> createDesktopShell() {
    return std::make_unique<DesktopShell>();
}
