#include "app/program.h"
#include "bar/bar_window.h"
#include "core/resident_window.h"
#include "fake_shell.h"

#include <QAction>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Commands that hide or ask leave windows that were never shown unmade; only showing makes a
// window, and the answer to a question is the same before and after.
class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void hidingAndAskingMakeNoWindow();
    void residentFollowsEvenABarNeverPainted();
    void startCommandsDoWhatTheirMenuItemDoes_data();
    void startCommandsDoWhatTheirMenuItemDoes();
};

namespace {

QStringList madeForms() {
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName().startsWith(QLatin1String("Form")))
            names << w->objectName();
    }
    names.sort();
    return names;
}

QStringList shownForms() {
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName().startsWith(QLatin1String("Form")) && w->isVisible())
            names << w->objectName();
    }
    names.sort();
    return names;
}

// A program started on a fake desktop, in a folder of its own.
struct StartedProgram {
    explicit StartedProgram(std::function<void()> onEnd = [] {}) : program(shell, dir.path()) {
        program.setEndHandler(std::move(onEnd));
        program.start();
    }

    QTemporaryDir dir;
    FakeShell shell;
    Program program;
};

// What a user can see of the program after a command, twice in a row.
struct Outcome {
    QList<QStringList> shown;
    QList<QList<bool>> checks;
    QList<bool> topmost;
    bool ended = false;

    bool operator==(const Outcome&) const = default;
};

Outcome runTwice(const std::function<void(Program&)>& command) {
    Outcome outcome;
    StartedProgram started([&outcome] { outcome.ended = true; });
    Program& program = started.program;
    for (int i = 0; i < 2; ++i) {
        command(program);
        outcome.shown << shownForms();
        Form7& resident = program.form7();
        outcome.checks << QList<bool>{resident.Task_MAE()->isChecked(),
                                      resident.Task_NOM()->isChecked(),
                                      resident.TaskEYE()->isChecked(), program.eyesShown()};
    }
    for (const FakeShell::WindowPos& pos : started.shell.windowPositions)
        outcome.topmost << pos.topmost;
    return outcome;
}

} // namespace

void CommandsTest::startCommandsDoWhatTheirMenuItemDoes_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("item");
    QTest::newRow("--front") << int(StartCommand::front) << "Task_MAE";
    QTest::newRow("--normal") << int(StartCommand::normal) << "Task_NOM";
    QTest::newRow("--launcher") << int(StartCommand::launcher) << "Task_R";
    QTest::newRow("--eyes") << int(StartCommand::eyes) << "TaskEYE";
    QTest::newRow("--help-panel") << int(StartCommand::helpPanel) << "Task_HELP";
    QTest::newRow("--quit") << int(StartCommand::quit) << "Task_END";
}

void CommandsTest::startCommandsDoWhatTheirMenuItemDoes() {
    QFETCH(int, command);
    QFETCH(QString, item);
    const Outcome byCommand =
        runTwice([command](Program& p) { p.carryOut(StartCommand(command)); });
    const Outcome byMenu =
        runTwice([item](Program& p) { p.form7().findChild<QAction*>(item)->trigger(); });
    QVERIFY(byCommand == byMenu);
    // Something happened at all: a command that did nothing would match a menu that did too.
    QVERIFY(byCommand.ended || byCommand.shown != QList<QStringList>(2, {"Form1"}) ||
            byCommand.checks != QList<QList<bool>>(2, {false, false, false, false}));
}

void CommandsTest::hidingAndAskingMakeNoWindow() {
    StartedProgram started;
    Program& program = started.program;
    // The resident window follows once the bar is painted, and the launcher's panel is made
    // ready for its first showing right after, without being shown.
    QCOMPARE(madeForms(), QStringList({"Form1"}));
    QTRY_COMPARE(madeForms(), QStringList({"Form1", "Form5", "Form7"}));
    QVERIFY(!shownForms().contains(QStringLiteral("Form5")));

    Commands& commands = program;
    QVERIFY(!commands.isRegistrationShown());
    commands.hideLauncher();
    commands.clearLauncherMarks();
    QCOMPARE(madeForms(), QStringList({"Form1", "Form5", "Form7"}));

    commands.toggleEyes();
    QVERIFY(commands.eyesShown());
    QCOMPARE(madeForms(), QStringList({"Form1", "Form5", "Form7"}));

    commands.showMakersPageKeepingHelp();
    QCOMPARE(madeForms(), QStringList({"Form1", "Form4", "Form5", "Form7"}));
    QVERIFY(!commands.isRegistrationShown());
    commands.openRegistration(3);
    QVERIFY(commands.isRegistrationShown());
    QCOMPARE(program.SelIndex, 3);
    QCOMPARE(madeForms(), QStringList({"Form1", "Form4", "Form5", "Form6", "Form7"}));
}

// The resident window and its tray icon wait for the bar's first paint, but not for ever.
void CommandsTest::residentFollowsEvenABarNeverPainted() {
    StartedProgram started;
    Program& program = started.program;
    program.form1().hide();
    QTRY_COMPARE_WITH_TIMEOUT(madeForms(), QStringList({"Form1", "Form5", "Form7"}), 3000);
    QVERIFY(program.TrayHwnd != 0);
}

QTEST_MAIN(CommandsTest)
#include "test_commands.moc"
