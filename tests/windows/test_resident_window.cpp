/*
 * Runs the tray-resident window, its icon and its popup menu inside a whole Program built on a
 * FakeShell and a temporary folder. init() builds and starts a new program for each test and data
 * row and returns once TrayHwnd is set, so tests can reach the icon and menu through resident().
 * They then trigger menu actions or pass in tray events directly, and look at the result on the
 * program's other windows, in the calls the shell recorded or in the m_ended count.
 */
#include "app/program.h"
#include "bar/bar_window.h"
#include "core/resident_window.h"
#include "fake_shell.h"
#include "launcher/launcher_panel.h"
#include "panels/help_panel.h"
#include "panels/makers_page.h"
#include "tray/tray_icon.h"

#include <QCursor>

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

class ResidentWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startHidesItselfAndShowsBar();
    void menuTreeAndCaptions();
    void onlyButtonPressesOpenMenu_data();
    void onlyButtonPressesOpenMenu();
    void hostPressOpensMenuWhereTheHostSays_data();
    void hostPressOpensMenuWhereTheHostSays();
    void endRemovesTrayIconAndEnds();
    void trayIconAnswersOnlyItsOwner();
    void zOrderCommandsMoveSingleCheck();
    void launcherCommandToggles();
    void eyesCommandSetsCheckToNewState();
    void helpCommandShowsHelpAndLauncher();

private:
    QStringList captions(QMenu* menu);
    // Declared in order of need: the program is built on the shell and the folder, and members are
    // destroyed in reverse, so it goes first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeShell> m_shell;
    std::unique_ptr<Program> m_program;
    // A count rather than a flag, so that ending twice fails the check for 1.
    int m_ended = 0;
    Form7& resident() { return m_program->form7(); }
};

void ResidentWindowTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_shell = std::make_unique<FakeShell>();
    m_program = std::make_unique<Program>(*m_shell, m_dir->path());
    m_ended = 0;
    // Set before start(), so that an end at any later point is counted.
    m_program->setEndHandler([this] { ++m_ended; });
    m_program->start();
    // The resident window loads once the bar is painted.
    QTRY_VERIFY(m_program->TrayHwnd != 0);
}

void ResidentWindowTest::cleanup() {
    // The program goes before the shell it was given by reference; it still calls that shell when
    // menu commands run.
    m_program.reset();
    m_shell.reset();
}

// Flattens one level of a menu into its captions, with "-" for a separator; a submenu appears only
// as its own caption, so its entries need a second call.
QStringList ResidentWindowTest::captions(QMenu* menu) {
    QStringList result;
    for (QAction* a : menu->actions())
        result << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return result;
}

void ResidentWindowTest::startHidesItselfAndShowsBar() {
    QVERIFY(!resident().isVisible());
    QVERIFY(m_program->form1().isVisible());
    QCOMPARE(m_program->TrayHwnd, resident().winId());
    QVERIFY(resident().trayIcon().isShown());
    QCOMPARE(resident().trayIcon().tip(), QStringLiteral("Tenmado Ver1.5"));
    QCOMPARE(resident().windowTitle(), QStringLiteral("Tenmado"));
}

void ResidentWindowTest::menuTreeAndCaptions() {
    QMenu* root = resident().Task_Tenmado();
    QCOMPARE(root->objectName(), QStringLiteral("Task_Tenmado"));
    QCOMPARE(captions(root), (QStringList{"表示", "ランチャー", "目玉表示", "HELP", "-", "終了"}));
    // 表示 is the entry that carries a submenu; menu() is null for a plain action, so it is checked
    // before use.
    QMenu* view = root->actions().first()->menu();
    QVERIFY(view);
    QCOMPARE(view->objectName(), QStringLiteral("Task_hy"));
    QCOMPARE(captions(view), (QStringList{"前面", "通常"}));
    QCOMPARE(view->actions()[0], resident().Task_MAE());
    QCOMPARE(view->actions()[1], resident().Task_NOM());
    for (QAction* checkable :
         {resident().Task_MAE(), resident().Task_NOM(), resident().TaskEYE()}) {
        QVERIFY(checkable->isCheckable());
        QVERIFY(!checkable->isChecked());
    }
}

void ResidentWindowTest::onlyButtonPressesOpenMenu_data() {
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("opens");
    QTest::newRow("move") << 512 << false;
    QTest::newRow("left press") << 513 << true;
    QTest::newRow("left release") << 514 << false;
    QTest::newRow("left double-click") << 515 << false;
    QTest::newRow("right press") << 516 << true;
    QTest::newRow("right release") << 517 << false;
    QTest::newRow("right double-click") << 518 << false;
    QTest::newRow("unknown") << 600 << false;
}

void ResidentWindowTest::onlyButtonPressesOpenMenu() {
    QFETCH(int, message);
    QFETCH(bool, opens);
    // The message number arrives as the third argument in twips, 15 to a pixel: a left press, 513,
    // is passed as 7695.
    resident().Form_MouseMove(0, 0, message * 15.0, 0);
    QCOMPARE(resident().Task_Tenmado()->isVisible(), opens);
    resident().Task_Tenmado()->hide();
}

void ResidentWindowTest::hostPressOpensMenuWhereTheHostSays_data() {
    using Button = TrayPress::Button;
    using Kind = TrayPress::Kind;
    QTest::addColumn<TrayPress>("press");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QPoint>("at");
    // Must match the position the test gives QCursor, since the row without a place expects the
    // menu there.
    const QPoint pointer(40, 30);
    QTest::newRow("left, placed") << TrayPress{Button::Left, Kind::Press, {120, 200}} << true
                                  << QPoint(120, 200);
    QTest::newRow("right, placed")
        << TrayPress{Button::Right, Kind::Press, {300, 80}} << true << QPoint(300, 80);
    QTest::newRow("right, nowhere") << TrayPress{Button::Right, Kind::Press, {}} << true << pointer;
    // The menu stays closed here, so the expected position is never compared.
    QTest::newRow("double-click") << TrayPress{Button::Left, Kind::DoubleClick, {120, 200}} << false
                                  << QPoint();
}

// A host that says where the press was gets the menu there; one that does not, at the pointer.
void ResidentWindowTest::hostPressOpensMenuWhereTheHostSays() {
    QFETCH(TrayPress, press);
    QFETCH(bool, opens);
    QFETCH(QPoint, at);
    QCursor::setPos(40, 30);
    resident().trayPressed(press);
    QMenu* menu = resident().Task_Tenmado();
    QCOMPARE(menu->isVisible(), opens);
    if (opens)
        QCOMPARE(menu->pos(), at);
    menu->hide();
}

void ResidentWindowTest::endRemovesTrayIconAndEnds() {
    // The command runs inside trigger(), so the icon is gone and the end is counted by the next
    // line, without a wait.
    resident().Task_END()->trigger();
    QVERIFY(!resident().trayIcon().isShown());
    QCOMPARE(m_ended, 1);
}

void ResidentWindowTest::trayIconAnswersOnlyItsOwner() {
    // Any id but TrayHwnd will do; a request in another window's name must leave the icon alone.
    resident().removeTrayIcon(m_program->TrayHwnd + 1);
    QVERIFY(resident().trayIcon().isShown());
    m_program->TrayEnd();
    QVERIFY(!resident().trayIcon().isShown());
}

void ResidentWindowTest::zOrderCommandsMoveSingleCheck() {
    Form1& bar = m_program->form1();
    const QRect place(0, 0, bar.width(), 21);
    resident().Task_MAE()->trigger();
    QVERIFY(resident().Task_MAE()->isChecked());
    QVERIFY(!resident().Task_NOM()->isChecked());
    resident().Task_NOM()->trigger();
    QVERIFY(!resident().Task_MAE()->isChecked());
    QVERIFY(resident().Task_NOM()->isChecked());
    resident().Task_NOM()->trigger(); // choosing the checked one keeps it checked
    QVERIFY(resident().Task_NOM()->isChecked());
    // One entry for each trigger, the repeated 通常 included, and none from startup, so index 0
    // belongs to 前面 and index 1 to the first 通常.
    QCOMPARE(m_shell->windowPositions.size(), 3);
    QCOMPARE(m_shell->windowPositions[0].window, &bar);
    QVERIFY(m_shell->windowPositions[0].topmost);
    QVERIFY(!m_shell->windowPositions[1].topmost);
    QCOMPARE(m_shell->windowPositions[0].geometry, place);
    QCOMPARE(bar.geometry(), place);
}

void ResidentWindowTest::launcherCommandToggles() {
    resident().Task_R()->trigger();
    QVERIFY(m_program->form5().isVisible());
    resident().Task_R()->trigger();
    QVERIFY(!m_program->form5().isVisible());
}

void ResidentWindowTest::eyesCommandSetsCheckToNewState() {
    Form1& bar = m_program->form1();
    m_program->form2().show();
    m_program->form5().show();
    resident().TaskEYE()->trigger();
    QVERIFY(bar.eyesShown());
    QVERIFY(resident().TaskEYE()->isChecked());
    QVERIFY(!m_program->form2().isVisible());
    QVERIFY(!m_program->form5().isVisible());
    // The bar's own toggle leaves the mark behind; the command sets it to what it produces.
    bar.toggleEyes();
    QVERIFY(resident().TaskEYE()->isChecked());
    // Qt flips a checkable action before its handler runs: the mark, left on from before, goes off
    // here, and the command has to set it on again because the eyes are now shown.
    resident().TaskEYE()->trigger();
    QVERIFY(bar.eyesShown());
    QVERIFY(resident().TaskEYE()->isChecked());
    resident().TaskEYE()->trigger();
    QVERIFY(!bar.eyesShown());
    QVERIFY(!resident().TaskEYE()->isChecked());
}

void ResidentWindowTest::helpCommandShowsHelpAndLauncher() {
    m_program->form4().show();
    resident().Task_HELP()->trigger();
    QVERIFY(m_program->form2().isVisible());
    QVERIFY(m_program->form5().isVisible());
    QVERIFY(!m_program->form4().isVisible());
}

QTEST_MAIN(ResidentWindowTest)
#include "test_resident_window.moc"
