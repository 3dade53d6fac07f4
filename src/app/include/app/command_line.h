#pragma once

#include <QString>
#include <QStringList>

// What a start asks the running program to do: the resident menu's commands, for key bindings
// and scripts.
enum class StartCommand { none, launcher, menu, eyes, helpPanel, front, normal, quit };

// A start's arguments, read before anything else happens.
struct CommandLine {
    enum class Action { run, help, version, fail };

    Action action = Action::run;
    StartCommand command = StartCommand::none;
    // For fail: what was wrong, in one line.
    QString error;
};

// `arguments` without the program's own name.
CommandLine parseCommandLine(const QStringList& arguments);

// One option as --help and the manual page both show it.
struct OptionText {
    QString name;
    // What follows the name, such as "on|off"; empty for most.
    QString argument;
    // --help's line for it.
    QString summary;
    // What the manual page says beyond the summary; may be empty.
    QString details;
};

// Every option the program takes, in the order --help and the manual page list them.
QList<OptionText> commandLineOptions();

// What --help prints.
QString commandLineHelp();

// The word a command travels as from one start to the running program, and back.
QByteArray commandWord(StartCommand command);
StartCommand commandFromWord(const QByteArray& word);
