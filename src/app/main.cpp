#include "app/autostart.h"
#include "app/command_line.h"
#include "app/program.h"
#include "app/running_instance.h"
#include "app/single_instance.h"
#include "desktop/desktop_shell.h"
#include "forms/dialogs.h"
#include "forms/fonts.h"
#include "forms/icon_pictures.h"
#include "product/product.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

// The exit status of a start that only answers its command line; none for one that runs.
std::optional<int> answered(const CommandLine& line, const QStringList& arguments) {
    switch (line.action) {
    // Turning the start at login on or off is all such a start does.
    case CommandLine::Action::autostart:
        return autostartCommand(arguments);
    case CommandLine::Action::help:
        std::fputs(commandLineHelp().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::version:
        std::puts(qPrintable(product::name() + u' ' + product::version()));
        return 0;
    case CommandLine::Action::fail:
        std::fprintf(stderr, "tenmado: %s\nTry 'tenmado --help' for the options.\n",
                     line.error.toLocal8Bit().constData());
        return 2;
    case CommandLine::Action::run:
        break;
    }
    return std::nullopt;
}

void setUpApplication() {
    QApplication::setApplicationName(QStringLiteral("tenmado"));
    // Every window shows the program's own icon to the window manager and the task switcher.
    QStringList sizes;
    for (const int size : {16, 24, 32, 48, 64})
        sizes.append(QStringLiteral(":/art/icons/tenmado-%1.png").arg(size));
    QApplication::setWindowIcon(IconPictures::icon(sizes));
    // The program lives in the tray: hiding its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    fonts::installSubstitutes();
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = parseCommandLine(arguments);
    if (const std::optional<int> status = answered(line, arguments))
        return *status;

    // A quit where no program runs ends before the toolkit connects, so the screen is asked
    // here; every other start learns of a missing screen as the toolkit connects.
    if (line.command == StartCommand::quit) {
        if (const QString reason = x11::unreachableReason(); !reason.isEmpty()) {
            std::fprintf(stderr, "tenmado: %s\n", reason.toLocal8Bit().constData());
            return 1;
        }
    }

    SingleInstance instance(qEnvironmentVariable("DISPLAY"));
    if (const std::optional<int> status = handToRunningInstance(instance, line.command))
        return *status;

    Placement placement = wayland::choosePlacement();
    // Said on stderr already; without a display the toolkit could only abort.
    if (placement.mode == Placement::Mode::unreachable)
        return 1;
    x11::beforeConnecting();
    QApplication app(argc, argv);
    x11::afterConnecting();
    placement = wayland::afterConnecting(placement);
    if (placement.mode == Placement::Mode::none) {
        wayland::explainNoPlacement(placement);
        return 1;
    }
    setUpApplication();
    drawTitlesInBoxes(placement.mode == Placement::Mode::layerSurface);
    std::unique_ptr<Shell> shell = createDesktopShell();
    Program program(*shell, QCoreApplication::applicationDirPath());
    program.start(line.command);
    // Without a socket the program still runs; later starts then cannot reach it.
    instance.listen();
    QObject::connect(
        &instance, &SingleInstance::commandReceived, &program,
        [&program](const QByteArray& word) { program.carryOut(commandFromWord(word)); });
    return QApplication::exec();
}
