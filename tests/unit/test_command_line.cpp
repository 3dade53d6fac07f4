/*
 * Checks how a start's arguments become an action, a command and an error text, and how a command
 * is turned into a word and back. parse() runs once for each row of parse_data() and compares all
 * three results, so a failing row also shows which command had been taken before the error. The
 * help text is held against the table of options, and the names in that table are fed to the
 * parser, so table, help and parser cannot drift apart unnoticed.
 */
#include "app/command_line.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// What a start's arguments ask for, and what goes back and forth between starts.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void wordsTravelBothWays();
    void helpListsEveryOption();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("error");
    using A = CommandLine::Action;
    using C = StartCommand;
    // The error is empty unless a row gives one, so the rows that succeed also check that no error
    // text is left behind.
    const auto row = [](const char* name, QStringList args, A action, C command,
                        const char* error = "") {
        QTest::newRow(name) << args << int(action) << int(command) << QString::fromUtf8(error);
    };
    row("nothing", {}, A::run, C::none);
    row("launcher", {"--launcher"}, A::run, C::launcher);
    row("menu", {"--menu"}, A::run, C::menu);
    row("eyes", {"--eyes"}, A::run, C::eyes);
    row("help panel", {"--help-panel"}, A::run, C::helpPanel);
    row("front", {"--front"}, A::run, C::front);
    row("normal", {"--normal"}, A::run, C::normal);
    row("quit", {"--quit"}, A::run, C::quit);
    row("the same twice", {"--eyes", "--eyes"}, A::run, C::eyes);
    row("help", {"--help"}, A::help, C::none);
    row("short help", {"-h"}, A::help, C::none);
    // The action is help, yet the command read before it stays in the result: the command alone
    // does not tell what a start is to do.
    row("help wins over a command", {"--quit", "--help"}, A::help, C::quit);
    row("version", {"--version"}, A::version, C::none);
    row("unknown", {"--bogus"}, A::fail, C::none, "unknown option '--bogus'");
    row("unknown after a command", {"--eyes", "-x"}, A::fail, C::eyes, "unknown option '-x'");
    row("a prefix is no option", {"--launch"}, A::fail, C::none, "unknown option '--launch'");
    row("a value", {"file.txt"}, A::fail, C::none, "unexpected argument 'file.txt'");
    // The first command stays and the error names the second. Naming one command twice is
    // accepted, as the row with two --eyes shows.
    row("two commands", {"--front", "--normal"}, A::fail, C::front,
        "only one command at a time ('--normal')");
}

void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    const CommandLine line = parseCommandLine(arguments);
    QTEST(int(line.action), "action");
    QTEST(int(line.command), "command");
    QTEST(line.error, "error");
}

void TestCommandLine::wordsTravelBothWays() {
    for (StartCommand c :
         {StartCommand::launcher, StartCommand::menu, StartCommand::eyes, StartCommand::helpPanel,
          StartCommand::front, StartCommand::normal, StartCommand::quit}) {
        // The word is the option's name without its two dashes, so the next check can build the
        // option from it.
        QCOMPARE(commandFromWord(commandWord(c)), c);
        QCOMPARE(parseCommandLine({"--" + QString::fromLatin1(commandWord(c))}).command, c);
    }
    QCOMPARE(commandFromWord(commandWord(StartCommand::none)), StartCommand::none);
    // Text that is no command's word gives none instead of an error, and so does an empty one.
    QCOMPARE(commandFromWord("rm -rf /"), StartCommand::none);
    QCOMPARE(commandFromWord(""), StartCommand::none);
}

void TestCommandLine::helpListsEveryOption() {
    const QString help = commandLineHelp();
    const QList<OptionText> options = commandLineOptions();
    QStringList names;
    for (const OptionText& option : options) {
        names << option.name;
        QVERIFY2(!option.summary.isEmpty(), qPrintable(option.name));
        // An option that takes an argument is listed as its name, a blank and the argument. Both
        // parts are escaped below, as they may hold characters with a meaning in a pattern.
        const QString shown =
            option.argument.isEmpty() ? option.name : option.name + u' ' + option.argument;
        // One line each: the option, then its summary.
        QVERIFY2(help.contains(
                     QRegularExpression(u"\n  "_s + QRegularExpression::escape(shown) + u" +"_s +
                                        QRegularExpression::escape(option.summary) + u"\n"_s)),
                 qPrintable(help));
    }
    // Lists are compared in order, so moving an option within the table fails here too.
    QCOMPARE(names, (QStringList{"--front", "--normal", "--launcher", "--eyes", "--help-panel",
                                 "--quit", "--menu", "--autostart", "--help", "--version"}));
    // Every option but --autostart, which main() reads before the rest, is one the parser takes.
    for (const QString& name : names) {
        // --help and --version pass because their actions are help and version; only fail counts
        // as not taken.
        if (name != u"--autostart"_s)
            QVERIFY2(parseCommandLine({name}).action != CommandLine::Action::fail,
                     qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
