#include "app/program.h"
#include "desktop/desktop_shell.h"
#include "forms/fonts.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tenmado"));
    // The program lives in the tray: hiding its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    fonts::installSubstitutes();
    std::unique_ptr<Shell> shell = createDesktopShell();
    Program program(*shell, QCoreApplication::applicationDirPath());
    program.start();
    return QApplication::exec();
}
