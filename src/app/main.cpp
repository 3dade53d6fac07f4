#include "app/autostart.h"
#include "app/program.h"
#include "desktop/desktop_shell.h"
#include "forms/fonts.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], "--autostart") == 0) {
        QStringList args;
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return autostartCommand(args);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tenmado"));
    // The program lives in the tray: hiding its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    fonts::installSubstitutes();
    // Under a bare window manager Qt knows no icon theme beyond hicolor, which holds few
    // program icons; the desktop's usual theme fills the gaps where it is installed.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    std::unique_ptr<Shell> shell = createDesktopShell();
    Program program(*shell, QCoreApplication::applicationDirPath());
    program.start();
    return QApplication::exec();
}
