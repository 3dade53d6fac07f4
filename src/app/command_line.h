#pragma once

#include <QString>
#include <QStringList>

// What a start asks the running program to do: the resident menu's commands, for key bindings
// and scripts.
enum class StartCommand { none, launcher, menu, eyes, helpPanel, front, normal, quit };

// A start's arguments, read before anything else happens.
struct CommandLine {
    // autostart: `--autostart`, which turns starting at login on or off and is carried out
    // apart from the program (autostartCommand() reads its choice).
    enum class Action { run, help, version, autostart, fail };

    Action action = Action::run;
    StartCommand command = StartCommand::none;
    // For fail: what was wrong, in one line.
    QString error;
};

// `arguments` without the program's own name.
CommandLine parseCommandLine(const QStringList& arguments);

// What --help prints. `extraOptions` are lines of options other parts of main() read
// themselves, placed before --help.
QString commandLineHelp(const QStringList& extraOptions = {});

// The word a command travels as from one start to the running program, and back.
QByteArray commandWord(StartCommand command);
StartCommand commandFromWord(const QByteArray& word);
