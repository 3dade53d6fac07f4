#include "app/program.h"
#include "fake_shell.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// Commands that hide or ask leave windows that were never shown unmade; only showing makes a
// window, and the answer to a question is the same before and after.
class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void hidingAndAskingMakeNoWindow();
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

} // namespace

void CommandsTest::hidingAndAskingMakeNoWindow() {
    QTemporaryDir dir;
    FakeShell shell;
    Program program(shell, dir.path());
    program.setEndHandler([] {});
    program.start();
    QCOMPARE(madeForms(), QStringList({"Form1", "Form7"}));

    Commands& commands = program;
    QVERIFY(!commands.isRegistrationShown());
    commands.hideLauncher();
    commands.clearLauncherMarks();
    QCOMPARE(madeForms(), QStringList({"Form1", "Form7"}));

    commands.toggleEyes();
    QVERIFY(commands.eyesShown());
    QCOMPARE(madeForms(), QStringList({"Form1", "Form7"}));

    commands.showMakersPageKeepingHelp();
    QCOMPARE(madeForms(), QStringList({"Form1", "Form4", "Form7"}));
    QVERIFY(!commands.isRegistrationShown());
    commands.openRegistration(3);
    QVERIFY(commands.isRegistrationShown());
    QCOMPARE(program.SelIndex, 3);
    QCOMPARE(madeForms(), QStringList({"Form1", "Form4", "Form6", "Form7"}));
}

QTEST_MAIN(CommandsTest)
#include "test_commands.moc"
