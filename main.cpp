#include "core/program.h"
#include "platform/desktop_shell.h"
#include "platform/fonts.h"
#include "platform/screen.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tenmado"));
    // The program lives in the tray: hiding its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    fonts::installSubstitutes();
    std::unique_ptr<Shell> shell = createDesktopShell();
    Program program(*shell, screen::programFolder());
    program.start();
    return QApplication::exec();
}
