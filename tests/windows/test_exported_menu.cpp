/*
 * The tests read the exported menu through ids and property maps, and compare it with the QActions
 * of the resident window it was made from. Reading the tree comes first, since the lookup from an
 * action to its id depends on it. Clicks go in through itemEvent and take effect later in the
 * event loop, so their results are awaited with QTRY checks, both on the action and on the
 * exported properties.
 */
#include "app/program.h"
#include "bar/bar_window.h"
#include "core/resident_window.h"
#include "exported_menu.h"
#include "fake_shell.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The resident menu as the panels that draw it themselves see it: the same tree, and a click
// there runs the very action the menu's own item runs.
class ExportedMenuTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void treeIsTheResidentMenu();
    void clickTriggersTheSameActionAndReportsItsNewMark();
    void labelsEscapeUnderscoresAndMnemonics_data();
    void labelsEscapeUnderscoresAndMnemonics();

private:
    // Each child of `id` as its label, "-" for a separator, with a submenu's labels after it.
    QStringList tree(int id);
    int idOf(QAction* action);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeShell> m_shell;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<ExportedMenu> m_exported;
};

void ExportedMenuTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_shell = std::make_unique<FakeShell>();
    m_program = std::make_unique<Program>(*m_shell, m_dir->path());
    m_program->setEndHandler([] {});
    m_program->start();
    m_exported = std::make_unique<ExportedMenu>();
    m_exported->setMenu(m_program->form7().Task_Tenmado());
}

// The export shows a menu that comes from the program, and the program refers to the shell, so
// they are dropped in that order.
void ExportedMenuTest::cleanup() {
    m_exported.reset();
    m_program.reset();
    m_shell.reset();
}

// A submenu follows its own label as one bracketed entry, built by the same walk: "表示" and then
// "[前面 通常]".
QStringList ExportedMenuTest::tree(int id) {
    QStringList result;
    for (int child : m_exported->children(id)) {
        const QVariantMap p = m_exported->properties(child);
        if (p.value("type") == "separator") {
            result << "-";
            continue;
        }
        result << p.value("label").toString();
        if (p.value("children-display") == "submenu")
            result << "[" + tree(child).join(' ') + "]";
    }
    return result;
}

int ExportedMenuTest::idOf(QAction* action) {
    // Every item is met while the tree is read.
    tree(ExportedMenu::rootId);
    // Ids are expected to run from 1 without a gap. The search ends at the first unknown id, so an
    // action beyond a gap would give -1, as does one outside the menu.
    for (int id = 1; m_exported->contains(id); ++id) {
        if (m_exported->action(id) == action)
            return id;
    }
    return -1;
}

void ExportedMenuTest::treeIsTheResidentMenu() {
    QCOMPARE(tree(ExportedMenu::rootId),
             (QStringList{"表示", "[前面 通常]", "ランチャー", "目玉表示", "HELP", "-", "終了"}));
    Form7& resident = m_program->form7();
    // On a program just started none of the three is checked, so each reports state 0 and still
    // offers a checkmark.
    for (QAction* checkable : {resident.Task_MAE(), resident.Task_NOM(), resident.TaskEYE()}) {
        const QVariantMap p = m_exported->properties(idOf(checkable));
        QCOMPARE(p.value("toggle-type"), QVariant("checkmark"));
        QCOMPARE(p.value("toggle-state"), QVariant(0));
        QCOMPARE(p.value("enabled"), QVariant(true));
        QCOMPARE(p.value("visible"), QVariant(true));
    }
    // A plain command must lack the property altogether; any value, even an empty one, would fail
    // here.
    for (QAction* plain : {resident.Task_R(), resident.Task_HELP(), resident.Task_END()})
        QVERIFY(!m_exported->properties(idOf(plain)).contains("toggle-type"));
    QCOMPARE(m_exported->properties(ExportedMenu::rootId).value("children-display"),
             QVariant("submenu"));
    // Only the names asked for come back.
    QCOMPARE(m_exported->properties(idOf(resident.TaskEYE()), {"label", "nothing"}),
             (QVariantMap{{"label", "目玉表示"}}));
    // The menu has eight entries, the separator included, so 1000 is well out of its range.
    QVERIFY(!m_exported->contains(1000));
}

void ExportedMenuTest::clickTriggersTheSameActionAndReportsItsNewMark() {
    Form7& resident = m_program->form7();
    Form1& bar = m_program->form1();
    const int eyes = idOf(resident.TaskEYE());
    // Created after idOf() has read the tree and before the click, so it records what the click
    // brings about.
    QSignalSpy changed(m_exported.get(), &ExportedMenu::itemChanged);
    QVERIFY(m_exported->itemEvent(eyes, "clicked"));
    // The host hears the answer before the command runs.
    QVERIFY(!bar.eyesShown());
    // QTRY_VERIFY runs the event loop, and the waiting command gets its turn there.
    QTRY_VERIFY(bar.eyesShown());
    QVERIFY(resident.TaskEYE()->isChecked());
    QVERIFY(changed.contains(QVariantList{eyes}));
    QCOMPARE(m_exported->properties(eyes, {"toggle-state"}), (QVariantMap{{"toggle-state", 1}}));

    // Pointing at an item chooses nothing; an item that is not there is refused.
    const int front = idOf(resident.Task_MAE());
    QVERIFY(m_exported->itemEvent(front, "hovered"));
    QVERIFY(!m_exported->itemEvent(1000, "clicked"));
    // If pointing did queue a command as a click does, it would run here, before the mark is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(!resident.Task_MAE()->isChecked());
    QVERIFY(m_exported->itemEvent(front, "clicked"));
    QTRY_VERIFY(resident.Task_MAE()->isChecked());
    // Front and normal exclude each other, so choosing the one must leave the other unmarked.
    QVERIFY(!resident.Task_NOM()->isChecked());
}

void ExportedMenuTest::labelsEscapeUnderscoresAndMnemonics_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << "目玉表示"
                           << "目玉表示";
    // In an exported label an underscore marks the mnemonic, so a literal one is doubled.
    QTest::newRow("underscore") << "snake_case"
                                << "snake__case";
    QTest::newRow("mnemonic") << "&File"
                              << "_File";
    // A doubled ampersand is Qt's way to write a literal one, which needs no escape in the
    // exported label.
    QTest::newRow("ampersand") << "A && B"
                               << "A & B";
    // With no letter after it the ampersand marks nothing and is kept as it is.
    QTest::newRow("trailing ampersand") << "A &"
                                        << "A &";
}

void ExportedMenuTest::labelsEscapeUnderscoresAndMnemonics() {
    QFETCH(QString, caption);
    QFETCH(QString, label);
    QCOMPARE(ExportedMenu::label(caption), label);
}

QTEST_MAIN(ExportedMenuTest)
#include "test_exported_menu.moc"
