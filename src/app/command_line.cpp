/*
 * Reads the program's arguments into a CommandLine, lists the options for the help text, and turns
 * commands into words and back. One table holds the commands for a running program and drives the
 * parsing, the listing and the words alike, so a new row there reaches all of them. A second table
 * holds the remaining options for the listing alone; the parser tests for those by name. Parsing
 * prints nothing and ends nothing: the outcome, errors included, travels in the returned value.
 */
#include "app/command_line.h"

#include "product/product.h"

#include <array>

namespace {

struct Option {
    // Must begin with two dashes: commandWord() and commandFromWord() skip two characters to get
    // the bare word.
    const char* name;
    StartCommand command;
    const char* help;
};

// The resident menu's commands, in the order the menu shows them.
constexpr std::array<Option, 7> options{{
    {"--front", StartCommand::front, "keep the bar in front of other windows (前面)"},
    {"--normal", StartCommand::normal, "let other windows cover the bar (通常)"},
    {"--launcher", StartCommand::launcher,
     "show or hide the launcher, taking the keys (ランチャー)"},
    {"--eyes", StartCommand::eyes, "show or hide the eyes (目玉表示)"},
    {"--help-panel", StartCommand::helpPanel, "show the help beside the launcher (HELP)"},
    {"--quit", StartCommand::quit, "end the running program (終了)"},
    {"--menu", StartCommand::menu, "open the resident menu at the pointer, for the keyboard"},
}};

// The options that are no command for the running program: main() reads --autostart itself.
struct OtherOption {
    const char* name;
    const char* argument;
    const char* help;
    // Left out of commandLineHelp(), which prints the summary alone; it reaches callers of
    // commandLineOptions(), such as the manual page's writer.
    const char* details;
};

// A row here makes an option listed, not understood: parseCommandLine() needs a test of its own
// for it.
constexpr std::array<OtherOption, 3> otherOptions{{
    {"--autostart", "on|off", "start at every login, or no longer, and exit",
     "With on, writes the user's own login entry, $XDG_CONFIG_HOME/autostart/tenmado.desktop "
     "(in ~/.config when XDG_CONFIG_HOME is not set), which starts the executable that wrote "
     "it. With off, writes that entry with Hidden=true, which also keeps the login entry a "
     "package puts in /etc/xdg/autostart from starting the program for this user."},
    {"--help", "", "print this help and exit", ""},
    {"--version", "", "print the version and exit", ""},
}};

const QLatin1String autostartOption("--autostart");

// Works on a copy of what was parsed so far, so a command found earlier stays in it: `--front
// --quit` fails with `command` still at front. Look at `action` before `command`.
CommandLine twoCommands(CommandLine line, const QString& first, const QString& second) {
    line.action = CommandLine::Action::fail;
    line.error =
        QStringLiteral("two commands given, '%1' and '%2': give one at a time").arg(first, second);
    return line;
}

} // namespace

// Expects the arguments without the program's own name, as the first element is already read as an
// option. Reading goes left to right and stops at the first thing that settles the outcome:
// `--front --help` gives help, while `--bogus --help` fails on the unknown option. With no
// arguments the line comes back as constructed.
CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine line;
    // The spelling of the command seen first, for saying which two were given.
    QString given;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.action = CommandLine::Action::help;
            return line;
        }
        if (argument == QLatin1String("--version")) {
            line.action = CommandLine::Action::version;
            return line;
        }
        if (argument == autostartOption) {
            // Repeating the same option is no conflict here; a different command before it is.
            if (!given.isEmpty() && given != argument)
                return twoCommands(line, given, argument);
            given = argument;
            line.action = CommandLine::Action::autostart;
            // Its choice; whether it is one is for the command itself to say.
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-')))
                ++i;
            // A word with a dash was not skipped above, so in `--autostart --front` the next round
            // meets `--front` and refuses it as a second command.
            continue;
        }
        const Option* found = nullptr;
        for (const Option& option : options) {
            if (argument == QLatin1String(option.name))
                found = &option;
        }
        // Tested before the check for two commands, so `--front --bogus` is reported as an unknown
        // option.
        if (!found) {
            line.action = CommandLine::Action::fail;
            line.error = argument.startsWith(QLatin1Char('-'))
                             ? QStringLiteral("unknown option '%1'").arg(argument)
                             : QStringLiteral("unexpected argument '%1'").arg(argument);
            return line;
        }
        // One start carries one command; a second would have to wait for the first's menu.
        if (!given.isEmpty() && given != argument)
            return twoCommands(line, given, argument);
        given = argument;
        // `action` is left at its initial value: an earlier `--autostart` would have been refused
        // just above.
        line.command = found->command;
    }
    return line;
}

// Commands come first, in table order, with no argument or details. The help texts hold Japanese
// and so are decoded as UTF-8; the names are plain ASCII.
QList<OptionText> commandLineOptions() {
    QList<OptionText> list;
    for (const Option& option : options)
        list.append({QLatin1String(option.name), {}, QString::fromUtf8(option.help), {}});
    for (const OtherOption& option : otherOptions)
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

// The option's name without its dashes: `--help-panel` gives `help-panel`. A command with no row
// in the table, such as none, gives `start`.
QByteArray commandWord(StartCommand command) {
    for (const Option& option : options) {
        if (option.command == command)
            return QByteArray(option.name + 2);
    }
    return QByteArrayLiteral("start");
}

// The inverse of commandWord(). `start` matches no row and so comes back as none, which holds as
// long as no option is named `--start`. Unknown words give none as well, so a caller cannot tell
// them from a plain start.
StartCommand commandFromWord(const QByteArray& word) {
    for (const Option& option : options) {
        if (word == QByteArray(option.name + 2))
            return option.command;
    }
    return StartCommand::none;
}
