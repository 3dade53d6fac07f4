#include "app/command_line.h"

#include "product/product.h"

#include <array>

namespace {

using Action = CommandLine::Action;

// What an option does to the line: a command for the running program, or an action of its own.
// An option that `ends` the reading is the whole answer, whatever else is given; any other
// is one start's one command. An `argument` is taken when the next word is no option.
struct Option {
    const char* name;
    const char* alias = "";
    StartCommand command = StartCommand::none;
    Action action = Action::run;
    bool ends = false;
    const char* argument = "";
    const char* help = "";
    const char* details = "";
};

// The resident menu's commands in the order the menu shows them, then the others: main() reads
// --autostart's choice itself.
constexpr std::array<Option, 10> options{{
    {.name = "--front",
     .command = StartCommand::front,
     .help = "keep the bar in front of other windows (前面)"},
    {.name = "--normal",
     .command = StartCommand::normal,
     .help = "let other windows cover the bar (通常)"},
    {.name = "--launcher",
     .command = StartCommand::launcher,
     .help = "show or hide the launcher, taking the keys (ランチャー)"},
    {.name = "--eyes", .command = StartCommand::eyes, .help = "show or hide the eyes (目玉表示)"},
    {.name = "--help-panel",
     .command = StartCommand::helpPanel,
     .help = "show the help beside the launcher (HELP)"},
    {.name = "--quit", .command = StartCommand::quit, .help = "end the running program (終了)"},
    {.name = "--menu",
     .command = StartCommand::menu,
     .help = "open the resident menu at the pointer, for the keyboard"},
    {.name = "--autostart",
     .action = Action::autostart,
     .argument = "on|off",
     .help = "start at every login, or no longer, and exit",
     .details =
         "With on, writes the user's own login entry, $XDG_CONFIG_HOME/autostart/tenmado.desktop "
         "(in ~/.config when XDG_CONFIG_HOME is not set), which starts the executable that wrote "
         "it. With off, writes that entry with Hidden=true, which also keeps the login entry a "
         "package puts in /etc/xdg/autostart from starting the program for this user."},
    {.name = "--help",
     .alias = "-h",
     .action = Action::help,
     .ends = true,
     .help = "print this help and exit"},
    {.name = "--version",
     .action = Action::version,
     .ends = true,
     .help = "print the version and exit"},
}};

const Option* optionNamed(const QString& argument) {
    for (const Option& option : options) {
        if (argument == QLatin1String(option.name) ||
            (*option.alias && argument == QLatin1String(option.alias)))
            return &option;
    }
    return nullptr;
}

// What was read so far stays with the failure.
CommandLine failure(CommandLine line, QString error) {
    line.action = Action::fail;
    line.error = std::move(error);
    return line;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine line;
    // The spelling of the command seen first, for saying which two were given.
    QString given;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const Option* option = optionNamed(argument);
        if (!option) {
            return failure(line, argument.startsWith(QLatin1Char('-'))
                                     ? QStringLiteral("unknown option '%1'").arg(argument)
                                     : QStringLiteral("unexpected argument '%1'").arg(argument));
        }
        if (option->ends) {
            line.action = option->action;
            return line;
        }
        // One start carries one command; a second would have to wait for the first's menu.
        if (!given.isEmpty() && given != argument)
            return failure(line,
                           QStringLiteral("two commands given, '%1' and '%2': give one at a time")
                               .arg(given, argument));
        given = argument;
        line.action = option->action;
        line.command = option->command;
        // Its choice; whether it is one is for the command itself to say.
        if (*option->argument && i + 1 < arguments.size() &&
            !arguments[i + 1].startsWith(QLatin1Char('-')))
            ++i;
    }
    return line;
}

QList<OptionText> commandLineOptions() {
    QList<OptionText> list;
    for (const Option& option : options)
        list.append({QLatin1String(option.name), QLatin1String(option.argument),
                     QString::fromUtf8(option.help), QString::fromUtf8(option.details)});
    return list;
}

QString commandLineHelp() {
    QString text = QStringLiteral("Usage: tenmado [OPTION]\nStarts ") + product::name() +
                   QStringLiteral(", or hands the command to the one that runs already on this "
                                  "display.\n"
                                  "A command given while none runs starts it first.\n\n");
    for (const OptionText& option : commandLineOptions()) {
        const QString name =
            option.argument.isEmpty() ? option.name : option.name + u' ' + option.argument;
        // 18 is the width of the longest entry, `--autostart on|off`. A longer one would not be
        // cut, but would push its summary out of the column.
        text += QStringLiteral("  %1  %2\n").arg(name.leftJustified(18), option.summary);
    }
    return text;
}

QByteArray commandWord(StartCommand command) {
    for (const Option& option : options) {
        if (option.command == command && command != StartCommand::none)
            return QByteArray(option.name + 2);
    }
    return QByteArrayLiteral("start");
}

StartCommand commandFromWord(const QByteArray& word) {
    for (const Option& option : options) {
        if (option.command != StartCommand::none && word == QByteArray(option.name + 2))
            return option.command;
    }
    return StartCommand::none;
}
