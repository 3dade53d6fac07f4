/*
 * Drives the launcher panel (Form5) and its registration dialog (Form6) with synthetic pointer and
 * key input, and checks colours, frame lines, started paths, icons, tips and error boxes. Each
 * test gets a fresh Program built on a FakeShell and a temporary folder, so the list file and the
 * fake desktop are the inputs, and widget state and the fake's records are the outputs. A test
 * usually writes the list, shows the panel, points or clicks by a short target name and then
 * compares. The list and the fake's answers have to be in place before the step that reads them,
 * and a ModalWatcher has to exist before a box can open.
 */
#include "app/program.h"
#include "fake_shell.h"
#include "forms/colors.h"
#include "launcher/entry_store.h"
#include "launcher/launcher_panel.h"
#include "launcher/registration_dialog.h"
#include "modal_watcher.h"
#include "profile/codepage.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Blanks, quotes, a semicolon, shell syntax and non-ASCII letters in one path: the tests expect
// this exact string in FakeShell's record, so nothing on the way may split, unquote or expand it.
const QString pathEditor = QStringLiteral("/opt/道具/エディタ -n \"a;b\" $(touch pwned)");
// The value itself holds "=" and "&", so reading the list has to split a line at its first "="
// only.
const QString pathAddress = QStringLiteral("http://example.com/?q=1&r=2");
const QString pathFour = QStringLiteral("/usr/bin/four");
const QString pathOnDrive = QStringLiteral("D:\\文書\\予定.txt");
const QString pathOnShare = QStringLiteral("\\\\srv\\docs\\a.txt");

// Row 1 is unset; row 3 has a path and no title.
QString fixture() {
    // The arg() overload with several strings fills all places in one pass, so a "%" sequence
    // inside a path would not be taken for a place to fill. Rows 5 and 8 to 24 are unset as well.
    return QStringLiteral("[EXE]\r\n"
                          "Title0=エディタ\r\nEXE_N0=%1\r\n"
                          "Title2=ウェブ\r\nEXE_N2=%2\r\n"
                          "Title3=\r\nEXE_N3=/usr/bin/three\r\n"
                          "Title4=四番\r\nEXE_N4=%3\r\n"
                          "Title6=予定\r\nEXE_N6=%4\r\n"
                          "Title7=共有\r\nEXE_N7=%5\r\n")
        .arg(pathEditor, pathAddress, pathFour, pathOnDrive, pathOnShare);
}

// Tests sample pixel (8, 8), the middle of these 16 by 16 icons, to tell by colour which icon a
// row shows. A pixmap needs a running GUI application, so icons are made inside tests and not as
// constants above.
QPixmap solid(const QColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return pixmap;
}

} // namespace

// QtTest runs each private slot without arguments as a test, once for every row its "_data"
// partner adds. The helpers stay outside the slots section so that they are not run as tests.
class TestLauncherPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placedUnderTheBar();
    void hover_data();
    void hover();
    void release_data();
    void release();
    void releaseReadsThePathAgain();
    void rightClickReloadsTheDialog();
    void showingReadsEveryEntryAfresh();
    void iconsComeLater();
    void iconsSurviveRepaints();
    void failedOpeningSaysWhy_data();
    void failedOpeningSaysWhy();
    void startFailedLaterSaysWhich();
    void stopBoxShowsWhatWasWritten_data();
    void stopBoxShowsWhatWasWritten();
    void heldReturnLeavesTheStopBoxOpen();
    void keys_data();
    void keys();
    void keysDrawWhatThePointerDraws();
    void cutTitleShowsWholeInATip();
    void badFiles_data();
    void badFiles();

private:
    void writeFile(const QByteArray& bytes);
    // Text goes out in the code page the list is read in. Tests of malformed bytes call the other
    // overload, which writes them untouched.
    void writeFile(const QString& text) { writeFile(codepage::toCp932(text)); }
    Form5& showPanel();
    // "L<n>" is label n, "P<n>" picture n, "bg" the panel's background beside row 0.
    void point(const QString& target);
    void release(const QString& target, Qt::MouseButton button);
    // "Down", "S+F10" (Shift), "Menu", ...
    void press(const QStringList& keys);
    QPoint positionOf(const QString& target);
    int markedRow();

    // The three are built in this order and taken down in reverse, because the Program is
    // constructed with a reference to the shell and with the folder's path.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeShell> m_shell;
    std::unique_ptr<Program> m_program;
};

// Runs before each test function and again before each data row, so no row sees the clicks, marks
// or files of another. When a check here fails, QtTest skips the test it prepares.
void TestLauncherPanel::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_shell = std::make_unique<FakeShell>();
    // The user's own list, where one is made, is each test's own too.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    // A list beside the program keeps it there, as in a build folder.
    QFile(m_dir->filePath(QStringLiteral("MadoList.ini"))).open(QIODevice::WriteOnly);
    // The environment variable and the empty list have to be there first, since they bear on which
    // list file the Program picks. The check that follows makes sure it picked the temporary one,
    // which writeFile() overwrites from then on.
    m_program = std::make_unique<Program>(*m_shell, m_dir->path());
    QCOMPARE(m_program->entries().filePath(), m_dir->filePath(QStringLiteral("MadoList.ini")));
    writeFile(fixture());
}

// The Program goes while the shell it refers to is still alive, and the folder goes last, taking
// its files with it.
void TestLauncherPanel::cleanup() {
    m_program.reset();
    m_shell.reset();
    m_dir.reset();
}

// Replaces the whole list; truncating keeps the tail of a longer earlier list from showing
// through. The file is closed when the function returns, so what is read afterwards is complete. A
// failed check leaves only this helper: the test is marked failed but runs on.
void TestLauncherPanel::writeFile(const QByteArray& bytes) {
    QFile file(m_program->entries().filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Returns the Program's own panel, shown and normally exposed, which pointer input through the
// window relies on. The reference is good only until m_program is reset.
Form5& TestLauncherPanel::showPanel() {
    Form5& panel = m_program->form5();
    panel.show();
    // QVERIFY returns without a value, which a function returning a reference cannot do, so a
    // missing exposure is only a warning here.
    if (!QTest::qWaitForWindowExposed(&panel))
        qWarning("panel not exposed");
    return panel;
}

// Gives the centre of a control in the panel's coordinates. For "bg" the point is fixed: icons
// cover x 3 to 18 and titles start at x 21, so x 20 lies in the gap, and y 16 is the middle of row
// 0's title.
QPoint TestLauncherPanel::positionOf(const QString& target) {
    Form5& panel = m_program->form5();
    // Between the icon column and the title column of row 0, where no control lies.
    if (target == QLatin1String("bg"))
        return QPoint(20, 16);
    // "L24" gives 24. A tail that is not a number gives 0, so a mistyped target would quietly mean
    // row 0.
    const int index = target.mid(1).toInt();
    QWidget* control = target.startsWith(QLatin1Char('P'))
                           ? static_cast<QWidget*>(panel.Picture1[index])
                           : panel.Label1[index];
    return control->geometry().center();
}

// Through the window, as the window system delivers it, so the pointer reaches whatever control
// lies on top at that point.
void TestLauncherPanel::point(const QString& target) {
    // windowHandle() is null until the panel has a native window, so showPanel() has to come
    // first.
    QTest::mouseMove(m_program->form5().windowHandle(), positionOf(target));
}

// Points at the target and then presses and releases the button there. It shares its name with the
// test slot release(), which takes no arguments.
void TestLauncherPanel::release(const QString& target, Qt::MouseButton button) {
    QWindow* window = m_program->form5().windowHandle();
    const QPoint pos = positionOf(target);
    // The move comes first so that the row is already pointed at when the button goes down, as
    // with a real pointer.
    QTest::mouseMove(window, pos);
    QTest::mouseClick(window, button, {}, pos);
}

// Finds the row marked for registration by its blue background; a row merely pointed at has blue
// letters instead. Gives -1 when no row is marked and -2 when several are: with rows 3 and 4 both
// blue, the loop stores 3 and then returns at 4. No test expects -2, so a second mark fails the
// comparison.
int TestLauncherPanel::markedRow() {
    int marked = -1;
    for (int i = 0; i < Form5::rows; ++i) {
        if (m_program->form5().Label1[i]->backColor() == colors::blue) {
            if (marked != -1)
                return -2;
            marked = i;
        }
    }
    return marked;
}

void TestLauncherPanel::placedUnderTheBar() {
    Form5& panel = showPanel();
    QCOMPARE(panel.geometry(), QRect(35, 20, 113, 493));
    QCOMPARE(panel.Label1[25]->caption(), QStringLiteral("Cancel"));
    // Only the controls of the raised border show before the pointer arrives.
    for (Line* line : {panel.Line9[0], panel.Line9[1], panel.Line10, panel.Line11})
        QVERIFY(line->isHidden());
    // Row 1's icon and row 0's title pin the two columns: icons from x 3, titles from x 21, both
    // 16 high.
    QCOMPARE(panel.Picture1[1]->geometry(), QRect(3, 27, 16, 16));
    QCOMPARE(panel.Label1[0]->geometry(), QRect(21, 8, 87, 16));
    // The pointer finds the title under the frame lines, not the lines.
    QCOMPARE(panel.childAt(panel.Label1[7]->geometry().center()), panel.Label1[7]);
    // Just above row 0's title, which starts at y 8, the point belongs to the panel itself.
    QCOMPARE(panel.childAt(QPoint(40, 6)), nullptr);
}

// Each row gives a pointer path and the state it must leave. "marked" is the row right-clicked
// beforehand, or -1 for none.
void TestLauncherPanel::hover_data() {
    QTest::addColumn<int>("marked");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<int>("blueRow");
    QTest::addColumn<int>("frameRow"); // -1: frame hidden
    // The row last pointed at. It outlives the pointer's leaving: "L3 bg" still expects 3. Before
    // any row is pointed at it is 0.
    QTest::addColumn<int>("indeZen");
    // 1 while a row is pointed at, 0 once the pointer is on the background. Together with indeZen
    // it tells "row 3 now" (3, 1) from "row 3 a moment ago" (3, 0).
    QTest::addColumn<int>("inde_Fl");

    const auto row = [](const char* name, int marked, const char* path, int blue, int frame,
                        int zen, int fl) {
        QTest::newRow(name) << marked << QString::fromLatin1(path).split(QLatin1Char(' ')) << blue
                            << frame << zen << fl;
    };
    row("title", -1, "L3", 3, 3, 3, 1);
    row("icon", -1, "P3", 3, 3, 3, 1);
    row("title then its icon", -1, "L3 P3", 3, 3, 3, 1);
    row("row to row", -1, "L3 L5", 5, 5, 5, 1);
    row("row to background", -1, "L3 bg", -1, -1, 3, 0);
    // Coming back to the row last pointed at brings the frame back but not the blue letters; a
    // different row, as in the next case, gets both.
    row("row 3, background, row 3 stays black", -1, "L3 bg L3", -1, 3, 3, 1);
    row("row 3, background, row 4", -1, "L3 bg L4", 4, 4, 4, 1);
    row("first row 0", -1, "L0", 0, 0, 0, 1);
    // Row 0 is the exception to the case above: it turns blue again on return, also when another
    // row was visited before it.
    row("row 0, background, row 0 turns blue again", -1, "L0 bg L0", 0, 0, 0, 1);
    row("row 5, row 0, background, row 0", -1, "L5 L0 bg P0", 0, 0, 0, 1);
    row("row 0 to row 0's icon", -1, "L0 P0", 0, 0, 0, 1);
    row("last entry", -1, "L24", 24, 24, 24, 1);
    row("cancel row", -1, "L25", 25, 25, 25, 1);
    row("background only", -1, "bg", -1, -1, 0, 0);
    // The mark outranks pointing: the row gets the frame, but its letters stay white on blue.
    row("marked row pointed stays white", 2, "L2", -1, 2, 2, 1);
    row("marked row, then another", 2, "L2 L4", 4, 4, 4, 1);
    row("marked row, then background", 2, "L4 L2 bg", -1, -1, 2, 0);
}

// Walks the path and then checks every row's letters, not just the pointed one, so that a row left
// blue behind the pointer is caught.
void TestLauncherPanel::hover() {
    QFETCH(int, marked);
    QFETCH(QStringList, path);
    QFETCH(int, blueRow);
    QFETCH(int, frameRow);
    Form5& panel = showPanel();
    // The right click opens the dialog and also leaves the pointer on the marked row, so the path
    // starts from there.
    if (marked >= 0) {
        release(QStringLiteral("L%1").arg(marked), Qt::RightButton);
        QCOMPARE(markedRow(), marked);
    }
    for (const QString& target : path)
        point(target);

    for (int i = 0; i < Form5::rows; ++i) {
        const QColor expected =
            i == marked ? colors::white : (i == blueRow ? colors::blue : colors::black);
        // The message carries the row number, which a bare colour mismatch would not show.
        QVERIFY2(panel.Label1[i]->foreColor() == expected, qPrintable(QString::number(i)));
    }
    const QList<Line*> frame{panel.Line9[0], panel.Line9[1], panel.Line10, panel.Line11};
    for (Line* line : frame)
        QCOMPARE(line->isHidden(), frameRow < 0);
    if (frameRow >= 0) {
        // Each row moves the frame down by 280 in the lines' own units. For row 3, b is 840, which
        // puts the four lines at 930, 945, 1210 and 1225.
        const int b = 280 * frameRow;
        QCOMPARE(QList<int>({panel.Line10->y1(), panel.Line9[0]->y1(), panel.Line11->y1(),
                             panel.Line9[1]->y1()}),
                 QList<int>({b + 90, b + 105, b + 370, b + 385}));
        // All four lines are level, so checking y1 above settles y2 too.
        for (Line* line : frame)
            QCOMPARE(line->y2(), line->y1());
        QCOMPARE(QList<int>({panel.Line9[0]->x1(), panel.Line9[0]->x2()}), QList<int>({1660, 50}));
        QCOMPARE(QList<int>({panel.Line10->x1(), panel.Line10->x2()}), QList<int>({50, 1670}));
    }
    // QTEST needs the same type as the data column, hence the casts to int.
    QTEST(int(panel.indeZen), "indeZen");
    QTEST(int(panel.inde_Fl), "inde_Fl");
}

// Covers each button on set, unset and Cancel rows, first with the dialog closed and then with it
// open on row 3.
void TestLauncherPanel::release_data() {
    QTest::addColumn<bool>("dialogOpen"); // on row 3 before the click
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("executed");
    QTest::addColumn<bool>("panelShown");
    QTest::addColumn<bool>("dialogShown");
    QTest::addColumn<int>("marked");
    // SelIndex is 0 both when nothing was registered and when row 0 was, so "marked" is what tells
    // the two apart.
    QTest::addColumn<int>("selIndex");

    const QStringList none;
    // Kept as int because a value streamed into a row must have exactly its column's type;
    // release() casts it back.
    const int left = Qt::LeftButton, middle = Qt::MiddleButton, right = Qt::RightButton;
    QTest::newRow("left, set") << false << "L0" << left << QStringList{pathEditor} << false << false
                               << -1 << 0;
    QTest::newRow("middle, set") << false << "L2" << middle << QStringList{pathAddress} << false
                                 << false << -1 << 0;
    QTest::newRow("left, icon") << false << "P4" << left << QStringList{pathFour} << false << false
                                << -1 << 0;
    // An unset row still closes the panel on a left or middle click, although nothing is started.
    QTest::newRow("left, unset") << false << "L1" << left << none << false << false << -1 << 0;
    QTest::newRow("middle, unset icon")
        << false << "P1" << middle << none << false << false << -1 << 0;
    // A right click keeps the panel, opens the dialog, marks the row and sets SelIndex to it,
    // whether the row is set or not.
    QTest::newRow("right, set") << false << "L4" << right << none << true << true << 4 << 4;
    QTest::newRow("right, icon") << false << "P4" << right << none << true << true << 4 << 4;
    QTest::newRow("right, unset") << false << "L1" << right << none << true << true << 1 << 1;
    QTest::newRow("left, Cancel") << false << "L25" << left << none << false << false << -1 << 0;
    QTest::newRow("middle, Cancel")
        << false << "L25" << middle << none << false << false << -1 << 0;
    // Cancel has no entry to register, so the right button hides the panel like the others do.
    QTest::newRow("right, Cancel") << false << "L25" << right << none << false << false << -1 << 0;
    // While the dialog is open, left and middle clicks change nothing, not even on Cancel: the
    // panel stays, nothing starts and row 3 keeps its mark.
    QTest::newRow("open: left, set") << true << "L0" << left << none << true << true << 3 << 3;
    QTest::newRow("open: middle, icon") << true << "P2" << middle << none << true << true << 3 << 3;
    QTest::newRow("open: left, unset") << true << "L1" << left << none << true << true << 3 << 3;
    QTest::newRow("open: left, Cancel") << true << "L25" << left << none << true << true << 3 << 3;
    QTest::newRow("open: right, Cancel")
        << true << "L25" << right << none << true << true << 3 << 3;
    // A right click on another entry is the one action here that moves an open dialog: mark and
    // SelIndex both go from 3 to 4.
    QTest::newRow("open: right, other row")
        << true << "L4" << right << none << true << true << 4 << 4;
    QTest::newRow("open: right, same row")
        << true << "P3" << right << none << true << true << 3 << 3;
}

void TestLauncherPanel::release() {
    QFETCH(bool, dialogOpen);
    QFETCH(QString, target);
    QFETCH(int, button);
    QFETCH(int, marked);
    Form5& panel = showPanel();
    Form6& dialog = m_program->form6();
    if (dialogOpen) {
        release(QStringLiteral("L3"), Qt::RightButton);
        QVERIFY(dialog.isVisible());
    }
    release(target, Qt::MouseButton(button));

    QTEST(m_shell->executed, "executed");
    // Started entries are opened with the root as their folder. With nothing started the loop has
    // nothing to check; the comparison of "executed" covers that case.
    for (const QString& folder : m_shell->folders)
        QCOMPARE(folder, QStringLiteral("/"));
    QTEST(panel.isVisible(), "panelShown");
    QTEST(dialog.isVisible(), "dialogShown");
    QCOMPARE(markedRow(), marked);
    QTEST(m_program->SelIndex, "selIndex");
    // The dialog must show the title of the row that carries the mark. For an unset or untitled
    // row both texts are empty.
    if (marked >= 0) {
        QCOMPARE(panel.Label1[marked]->foreColor(), colors::white);
        QCOMPARE(dialog.Text1->text(), panel.Label1[marked]->caption());
    }
}

// The list changes while the panel is already on screen, and the click must start the new path. So
// the path is read at the click and not kept from when the panel was shown.
void TestLauncherPanel::releaseReadsThePathAgain() {
    showPanel();
    writeFile(QStringLiteral("[EXE]\r\nEXE_N0=/usr/bin/changed\r\n"));
    release(QStringLiteral("L0"), Qt::LeftButton);
    QCOMPARE(m_shell->executed, QStringList{QStringLiteral("/usr/bin/changed")});
}

// Showing the dialog again drops what was typed there for what the file holds.
void TestLauncherPanel::rightClickReloadsTheDialog() {
    showPanel();
    Form6& dialog = m_program->form6();
    release(QStringLiteral("L4"), Qt::RightButton);
    dialog.Text1->setText(QStringLiteral("typed"));
    dialog.Text2->setText(QStringLiteral("typed"));
    release(QStringLiteral("P4"), Qt::RightButton);
    QCOMPARE(dialog.Text1->text(), QStringLiteral("四番"));
    QCOMPARE(dialog.Text2->text(), pathFour);
    // Row 3 has a path but no title: the title field must lose the previous row's text, and Label5
    // shows.
    release(QStringLiteral("L3"), Qt::RightButton);
    QCOMPARE(dialog.Text1->text(), QString());
    QVERIFY(!dialog.Label5->isHidden());
    QCOMPARE(markedRow(), 3);
}

// Showing the panel must replace the captions and icons of every row, including rows whose entries
// vanished from the list. Captions are compared straight after show(), while newly found icons are
// waited for.
void TestLauncherPanel::showingReadsEveryEntryAfresh() {
    m_shell->icons.insert(pathEditor, solid(Qt::red));
    m_shell->icons.insert(QStringLiteral("/usr/bin/new"), solid(Qt::green));
    Form5& panel = showPanel();
    QCOMPARE(panel.Label1[0]->caption(), QStringLiteral("エディタ"));
    QCOMPARE(panel.Label1[4]->caption(), QStringLiteral("四番"));
    QTRY_COMPARE(panel.Picture1[0]->surface().pixelColor(8, 8), QColor(Qt::red));
    // The fake has no icon for this path, so the row keeps the plain grey.
    QCOMPARE(panel.Picture1[4]->surface().pixelColor(8, 8), colors::grey);

    panel.hide();
    writeFile(QStringLiteral("[EXE]\r\nTitle0=改名\r\nEXE_N0=/nowhere\r\n"
                             "Title24=最後\r\nEXE_N24=/usr/bin/new\r\n"));
    panel.show();
    QCOMPARE(panel.Label1[0]->caption(), QStringLiteral("改名"));
    // Row 4 is absent from the new list, so its old title may not linger.
    QCOMPARE(panel.Label1[4]->caption(), QString());
    QCOMPARE(panel.Label1[24]->caption(), QStringLiteral("最後"));
    // Row 0 now holds another path: the red icon belonged to the old one and has to be gone at
    // once.
    QCOMPARE(panel.Picture1[0]->surface().pixelColor(8, 8), colors::grey);
    QTRY_COMPARE(panel.Picture1[24]->surface().pixelColor(8, 8), QColor(Qt::green));
    QCOMPARE(panel.Label1[25]->caption(), QStringLiteral("Cancel"));

    // The same entry, its file changed: the panel is drawn with the icon it had, without asking
    // the desktop, and the desktop's new icon shows once the panel is painted.
    panel.hide();
    m_shell->icons.insert(QStringLiteral("/usr/bin/new"), solid(Qt::blue));
    m_shell->iconRequests.clear();
    panel.show();
    QCOMPARE(panel.Label1[24]->caption(), QStringLiteral("最後"));
    // No events have run since show(), so this is the remembered green icon. The blue one can only
    // arrive after the panel has been painted.
    QCOMPARE(panel.Picture1[24]->surface().pixelColor(8, 8), QColor(Qt::green));
    QCOMPARE(m_shell->iconRequests, QStringList());
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_COMPARE(panel.Picture1[24]->surface().pixelColor(8, 8), QColor(Qt::blue));
    QVERIFY(m_shell->iconRequests.contains(QStringLiteral("/usr/bin/new")));
    QVERIFY(m_shell->iconRequests.contains(QStringLiteral("/nowhere")));
}

// The panel never waits for an icon: it shows at once, each row with the icon last found for
// its entry or the generic one, and a row's icon is drawn when it comes, unless the row shows
// another entry by then.
void TestLauncherPanel::iconsComeLater() {
    // Holds back the answers, so the test can look at the panel between asking and answering.
    m_shell->holdIcons = true;
    m_shell->genericIcon = solid(Qt::gray);
    m_shell->icons.insert(pathEditor, solid(Qt::red));
    m_shell->icons.insert(pathFour, solid(Qt::green));
    Form5& panel = showPanel();
    QCOMPARE(panel.Label1[0]->caption(), QStringLiteral("エディタ"));
    QCOMPARE(panel.Picture1[0]->surface().pixelColor(8, 8), QColor(Qt::gray));
    // Only a set row gets the generic icon while it waits; an unset one stays plain grey.
    QCOMPARE(panel.Picture1[1]->surface().pixelColor(8, 8), colors::grey); // unset
    QTRY_VERIFY(m_shell->iconsAsked.contains(pathEditor));
    QCOMPARE(panel.Picture1[0]->surface().pixelColor(8, 8), QColor(Qt::gray));
    // The answers reach the rows during this call, so the comparisons after it need no waiting.
    m_shell->answerIcons();
    QCOMPARE(panel.Picture1[0]->surface().pixelColor(8, 8), QColor(Qt::red));
    QCOMPARE(panel.Picture1[4]->surface().pixelColor(8, 8), QColor(Qt::green));

    // Shown again, as last found; row 4 now holds another entry before its answer comes.
    panel.hide();
    m_shell->icons.insert(pathEditor, solid(Qt::blue));
    panel.show();
    QCOMPARE(panel.Picture1[0]->surface().pixelColor(8, 8), QColor(Qt::red));
    QTRY_VERIFY(m_shell->iconsAsked.contains(pathFour));
    writeFile(fixture().replace(pathFour, QStringLiteral("/usr/bin/other")));
    // Makes the shown panel take up row 4's new entry while the request for its old path is still
    // unanswered.
    m_program->entryChanged(4);
    QCOMPARE(panel.Picture1[4]->surface().pixelColor(8, 8), QColor(Qt::gray));
    // The late answer for the old path must not be drawn: row 4 now holds "/usr/bin/other", so it
    // keeps the generic icon.
    m_shell->iconFound(pathFour, solid(Qt::green));
    QCOMPARE(panel.Picture1[4]->surface().pixelColor(8, 8), QColor(Qt::gray));
    QVERIFY(m_shell->iconsAsked.contains(QStringLiteral("/usr/bin/other")));
    m_shell->answerIcons();
    // The row held the same entry throughout, so the answer from the second showing replaces the
    // remembered red.
    QCOMPARE(panel.Picture1[0]->surface().pixelColor(8, 8), QColor(Qt::blue));
}

// A repaint must draw the icon already held. grab() paints the panel on the spot, and an unchanged
// number of requests shows that this painting did not ask the desktop again.
void TestLauncherPanel::iconsSurviveRepaints() {
    m_shell->icons.insert(pathEditor, solid(Qt::red));
    Form5& panel = showPanel();
    QTRY_COMPARE(panel.Picture1[0]->surface().pixelColor(8, 8), QColor(Qt::red));
    const int requests = m_shell->iconRequests.size();
    panel.Picture1[0]->update();
    const QImage shown = panel.grab().toImage();
    QCOMPARE(shown.pixelColor(panel.Picture1[0]->geometry().center()), QColor(Qt::red));
    QCOMPARE(m_shell->iconRequests.size(), requests);
}

// Pairs each failure with the complete box text: a line naming the entry, a line with its path,
// then the reason. Failures are stored as int and cast back in the test.
void TestLauncherPanel::failedOpeningSaysWhy_data() {
    QTest::addColumn<int>("opened");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("text");

    const QString editor = QStringLiteral("「エディタ」を開けません。\n") + pathEditor + '\n';
    QTest::newRow("not found") << int(Opened::notFound) << "L0"
                               << editor + "ファイルが見つかりません。";
    QTest::newRow("no application")
        << int(Opened::noApplication) << "L0"
        << editor + "この種類のファイルを開くアプリケーションがありません。";
    QTest::newRow("not allowed") << int(Opened::notAllowed) << "P0"
                                 << editor + "開くことが許可されていません。";
    QTest::newRow("could not start")
        << int(Opened::couldNotStart) << "L0" << editor + "起動できませんでした。";
    const QString web = QStringLiteral("「ウェブ」を開けません。\n") + pathAddress + '\n';
    QTest::newRow("no application for an address")
        << int(Opened::noAddressApplication) << "L2"
        << web + "この種類のアドレスを開くアプリケーションがありません。";
    QTest::newRow("a file on another computer")
        << int(Opened::otherHost) << "L0"
        << editor + "ほかのコンピュータにあるファイルは開けません。";
    // Without a title the path names the entry.
    QTest::newRow("untitled") << int(Opened::notFound) << "L3"
                              << "「/usr/bin/three」を開けません。\n/usr/bin/three\n"
                                 "ファイルが見つかりません。";
    QTest::newRow("Windows program without Wine")
        << int(Opened::windowsProgramWithoutWine) << "L0"
        << editor + "Windows のプログラムです。Wine をインストールすると起動できます"
                    "（Debian のパッケージ: wine）。";
    // The drive letter in the message comes from the entry's own path, "D:\..." giving "D:".
    QTest::newRow("unmapped drive") << int(Opened::unmappedDrive) << "L6"
                                    << QStringLiteral("「予定」を開けません。\n") + pathOnDrive +
                                           "\nドライブ D: は Wine に割り当てられていません。"
                                           "winecfg の「ドライブ」で割り当てられます。";
    QTest::newRow("unmapped drive without Wine")
        << int(Opened::unmappedDriveWithoutWine) << "L6"
        << QStringLiteral("「予定」を開けません。\n") + pathOnDrive +
               "\nドライブ D: は割り当てられていません。Wine をインストールするか"
               "（Debian のパッケージ: wine）、Wine のフォルダ（$WINEPREFIX、既定は ~/.wine）に、"
               "そのドライブにするフォルダへのリンク dosdevices/d: を作ると割り当てられます。";
    // For a share only the server and folder count: "\\srv\docs\a.txt" gives "\\srv\docs" in the
    // message and "dosdevices/unc/srv/docs" for the link.
    QTest::newRow("unmapped share")
        << int(Opened::unmappedShare) << "L7"
        << QStringLiteral("「共有」を開けません。\n") + pathOnShare +
               "\nネットワークの共有 \\\\srv\\docs は Wine に割り当てられていません。"
               "共有をマウントしたフォルダへのリンクを、Wine のフォルダ（$WINEPREFIX、既定は "
               "~/.wine）に dosdevices/unc/srv/docs として作ると割り当てられます。";
    QTest::newRow("leaves its share") << int(Opened::leavesWindowsDrive) << "L7"
                                      << QStringLiteral("「共有」を開けません。\n") + pathOnShare +
                                             "\nこのパスは \\\\srv\\docs の外を指しています。";
    QTest::newRow("32-bit program without 32-bit Wine")
        << int(Opened::windowsProgramWithout32BitWine) << "L0"
        << editor + "32 ビットか 16 ビットの Windows プログラムです。それを起動する 32 ビットの "
                    "Wine がありません。root で「dpkg --add-architecture i386」、"
                    "「apt-get update」、「apt-get install wine32:i386」を実行すると起動できます。";
}

// Wine may refuse a program after the click: the box names the entry all the same.
void TestLauncherPanel::startFailedLaterSaysWhich() {
    ModalWatcher watcher;
    Form5& panel = showPanel();
    release("L6", Qt::LeftButton);
    QVERIFY(!panel.isVisible());
    QVERIFY(m_shell->failedStarts);
    // Plays the shell reporting a failure after the click has long returned. Only the path and the
    // reason are passed, so the title in the box has to come from the Program's side.
    m_shell->failedStarts(pathOnDrive, Opened::wineCouldNotStart);
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("「予定」を開けません。\n") + pathOnDrive +
                 "\nWine が起動できませんでした（Windows のプログラムでないか、壊れています）。");
}

// The panel is gone by the time the box says why nothing started.
void TestLauncherPanel::failedOpeningSaysWhy() {
    QFETCH(int, opened);
    QFETCH(QString, row);
    // Has to exist before the click, so that it is there to record the box.
    ModalWatcher watcher;
    m_shell->openResult = Opened(opened);
    Form5& panel = showPanel();
    release(row, Qt::LeftButton);
    QCOMPARE(m_shell->executed.size(), 1);
    QVERIFY(!panel.isVisible());
    // The box may come up only after the click has returned, so it is waited for.
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("Tenmado"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
    QTEST(watcher.boxes[0].text, "text");
}

void TestLauncherPanel::stopBoxShowsWhatWasWritten_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("whole"); // the text shows whole, else the box cuts it

    // Tags, an oversized image and an entity: read as rich text, these would vanish or stretch the
    // box instead of showing as typed.
    QTest::newRow("markup")
        << QStringLiteral(
               "<b>x</b> <a href=\"http://example.com/\">link</a> <img src=\"huge.png\" width=2000 "
               "height=3000> &amp; <table><tr><td>cell</td></tr></table>")
        << true;
    // A word with no place to break, which the box has to break by itself to stay on the screen.
    QTest::newRow("one word wider than the screen") << QString(1000, QLatin1Char('w')) << true;
    QTest::newRow("words beyond the screen's height")
        << QStringList(3000, QStringLiteral("長い言葉 word")).join(QLatin1Char(' ')) << false;
}

// Whatever the title holds, the box shows it as the letters it is, and the box with its OK
// button lies inside the screen's work area.
void TestLauncherPanel::stopBoxShowsWhatWasWritten() {
    QFETCH(QString, title);
    QFETCH(bool, whole);
    writeFile(QStringLiteral("[EXE]\r\nTitle0=%1\r\nEXE_N0=/nonexistent/tool\r\n").arg(title));
    ModalWatcher watcher;
    m_shell->openResult = Opened::notFound;
    showPanel();
    release(QStringLiteral("L0"), Qt::LeftButton);
    QTRY_COMPARE(watcher.boxes.size(), 1);
    const ModalWatcher::Box& box = watcher.boxes[0];
    QVERIFY2(
        box.workArea.contains(box.geometry),
        qPrintable(QStringLiteral("%1x%2").arg(box.geometry.width()).arg(box.geometry.height())));
    QVERIFY(box.geometry.contains(box.okButton));
    QCOMPARE(box.format, Qt::PlainText);
    // The box adds line breaks of its own to fit long text, so all breaks are dropped before
    // comparing; the expected text is written without any.
    const QString shown = QString(box.text).remove(QLatin1Char('\n'));
    const QString written =
        QStringLiteral("「%1」を開けません。/nonexistent/toolファイルが見つかりません。")
            .arg(title);
    if (whole) {
        QCOMPARE(shown, written);
    } else {
        // The start and the end, which says why, both show.
        QVERIFY(shown.startsWith(written.left(20)));
        // The last 40 characters reach past the reason (13), the path (17) and the closing words
        // (8) into the last two letters of the title, so the cut must fall inside the title.
        QVERIFY2(shown.endsWith(written.right(40)), qPrintable(shown.right(80)));
        // The ellipsis character marks the place of the cut.
        QVERIFY(shown.contains(QChar(0x2026)));
    }
}

// The repeats of a key held down, say the Return that closed the box before, do not close it;
// a press of its own does.
void TestLauncherPanel::heldReturnLeavesTheStopBoxOpen() {
    ModalWatcher watcher;
    bool openAfterRepeats = false;
    // Called with the box while it is open. The repeats go first and visibility is noted before
    // the real key press, which would close the box either way.
    watcher.onBox = [&openAfterRepeats](QMessageBox* box) {
        // Keys go to the focused widget, as real ones would; with no focus in the application the
        // box itself takes them.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        for (int i = 0; i < 3; ++i) {
            // The last argument marks the event as an automatic repeat.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(focus, &repeat);
        }
        openAfterRepeats = box->isVisible();
        QTest::keyClick(focus, Qt::Key_Return);
    };
    m_shell->openResult = Opened::notFound;
    showPanel();
    release(QStringLiteral("L0"), Qt::LeftButton);
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QVERIFY(openAfterRepeats);
    // The unrepeated press must close the box. Waiting for that also keeps the flag captured by
    // reference alive as long as the box needs it.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// Sends keys straight to the panel, so the result does not depend on which window has the focus. A
// trailing "*" sends a marked repeat, "~" an unmarked repeat pair, and no suffix a full press and
// release. "S+F10*" loses its "*", then its "S+", and becomes a marked repeat of F10 with Shift.
void TestLauncherPanel::press(const QStringList& keys) {
    QWidget* panel = &m_program->form5();
    // Only the "~" pairs use this clock. It moves on by 40 before each pair, so two pairs carry
    // 1040 and 1080 while the two events within a pair share one time.
    quint64 time = 1000;
    for (QString key : keys) {
        const bool marked = key.endsWith(QLatin1Char('*'));
        const bool paired = key.endsWith(QLatin1Char('~'));
        if (marked || paired)
            key.chop(1);
        const bool shifted = key.startsWith(QLatin1String("S+"));
        // QKeySequence turns the key's written name into its code; the names in the data are the
        // ones it understands.
        const QKeySequence sequence(shifted ? key.mid(2) : key);
        const auto code = Qt::Key(sequence[0].key());
        const Qt::KeyboardModifiers modifiers = shifted ? Qt::ShiftModifier : Qt::NoModifier;
        if (marked) {
            // A repeat as Qt marks it.
            QKeyEvent press(QEvent::KeyPress, code, modifiers, QString(), true);
            QApplication::sendEvent(panel, &press);
        } else if (paired) {
            // A repeat as the X server sends it: a release and a press at one time, which Qt
            // may leave unmarked.
            time += 40;
            for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
                // This constructor leaves the repeat flag off, so the shared time stamp and the
                // same key are what give the pair away as a repeat.
                QKeyEvent event(type, code, modifiers, 36, 0, 0);
                event.setTimestamp(time);
                QApplication::sendEvent(panel, &event);
            }
        } else {
            QTest::keyClick(panel, code, modifiers);
        }
    }
}

// As in hover_data(), paths and keys are split at blanks. A frameRow of -2 means the panel is
// hidden afterwards and its drawing is not checked.
void TestLauncherPanel::keys_data() {
    QTest::addColumn<QString>("before"); // a pointer path first, "" for none
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("frameRow"); // -1: hidden
    QTest::addColumn<int>("blueRow");
    QTest::addColumn<QStringList>("executed");
    QTest::addColumn<bool>("panelShown");
    QTest::addColumn<int>("marked");

    const QStringList none;
    const auto row = [](const char* name, const char* before, const char* keys, int frame, int blue,
                        const QStringList& executed, bool shown, int marked) {
        QTest::newRow(name) << QString::fromLatin1(before)
                            << QString::fromLatin1(keys).split(QLatin1Char(' ')) << frame << blue
                            << executed << shown << marked;
    };
    row("down from nothing points at row 0", "", "Down", 0, 0, none, true, -1);
    // The rows form a ring of 26, with Cancel as number 25: Up from nothing enters at its end, and
    // Down from nothing at row 0.
    row("up from nothing points at Cancel", "", "Up", 25, 25, none, true, -1);
    row("down, down", "", "Down Down", 1, 1, none, true, -1);
    row("down from Cancel comes round to row 0", "", "End Down", 0, 0, none, true, -1);
    row("up from row 0 comes round to Cancel", "", "Down Up", 25, 25, none, true, -1);
    row("a row left pointed by the pointer goes on", "L25", "Down", 0, 0, none, true, -1);
    row("home", "", "End Home", 0, 0, none, true, -1);
    row("on from the pointed row", "L3", "Down", 4, 4, none, true, -1);
    // The last row is still remembered as 3 here, yet Down goes to 0 and not 4: the keys go on
    // only from a row that is pointed at now.
    row("the background leaves nothing pointed", "L3 bg", "Down", 0, 0, none, true, -1);
    row("return starts the pointed entry", "", "Down Return", -2, -1, {pathEditor}, false, -1);
    row("return on an unset entry starts nothing", "", "Down Down Return", -2, -1, none, false, -1);
    row("return with nothing pointed does nothing", "", "Return", -1, -1, none, true, -1);
    row("return on Cancel hides", "", "End Return", -2, -1, none, false, -1);
    // Five times Down ends on row 4, as the first one lands on row 0. Registering turns its
    // letters from blue to white, hence no blue row.
    row("shift+F10 registers", "", "Down Down Down Down Down S+F10", 4, -1, none, true, 4);
    row("the menu key registers", "", "Home Menu", 0, -1, none, true, 0);
    row("the menu key on Cancel hides", "", "End Menu", -2, -1, none, false, -1);
    row("F10 alone does nothing", "", "Down F10", 0, 0, none, true, -1);
    row("escape hides", "L3", "Escape", -2, -1, none, false, -1);
    // "*", "~": the repeats of a key held down since before, such as the Return that closed a
    // box, as Qt marks them and as the X server sends them.
    row("a held arrow goes on", "", "Down Down* Down*", 2, 2, none, true, -1);
    row("a held return starts nothing", "", "Down Return* Return*", 0, 0, none, true, -1);
    row("an unmarked held return starts nothing", "", "Down Return~ Return~", 0, 0, none, true, -1);
    row("a held menu key registers nothing", "", "Down Menu* S+F10*", 0, 0, none, true, -1);
    row("a held escape leaves the panel", "", "Down Escape*", 0, 0, none, true, -1);
}

// The keys do what the pointer does over the row they point at.
void TestLauncherPanel::keys() {
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    QFETCH(int, frameRow);
    QFETCH(int, blueRow);
    QFETCH(int, marked);
    Form5& panel = showPanel();
    // Splitting an empty text would give one empty target, which positionOf() would take for row
    // 0's title.
    if (!before.isEmpty()) {
        // Qt drops a move to where the pointer already is, which a test before may have left.
        QTest::mouseMove(panel.windowHandle(), QPoint(4, 2));
        for (const QString& target : before.split(QLatin1Char(' ')))
            point(target);
    }
    press(keys);

    QTEST(m_shell->executed, "executed");
    QTEST(panel.isVisible(), "panelShown");
    QCOMPARE(markedRow(), marked);
    // A marked row and an open registration dialog go together, so either without the other is a
    // failure.
    QCOMPARE(m_program->isRegistrationShown(), marked >= 0);
    if (frameRow == -2)
        return; // hidden or busy elsewhere: its pictures no longer matter
    QCOMPARE(panel.Line10->isHidden(), frameRow < 0);
    // One line is enough here, since hover() checks how all four lie; row 4 gives 280 * 4 + 90 =
    // 1210.
    if (frameRow >= 0)
        QCOMPARE(panel.Line10->y1(), 280 * frameRow + 90);
    for (int i = 0; i < Form5::rows; ++i) {
        const QColor expected =
            i == marked ? colors::white : (i == blueRow ? colors::blue : colors::black);
        QVERIFY2(panel.Label1[i]->foreColor() == expected, qPrintable(QString::number(i)));
    }
}

// Compares whole pictures of the panel, so a difference in any colour or line between keys and
// pointer is caught, beyond what the other tests look at one by one.
void TestLauncherPanel::keysDrawWhatThePointerDraws() {
    const QList<int> rows{0, 4, 25};
    QList<QImage> byPointer;
    for (int row : rows) {
        Form5& panel = showPanel();
        point(QStringLiteral("L%1").arg(row));
        byPointer << panel.grab().toImage();
        // A new Program for each row keeps what earlier pointing left behind out of the next
        // picture. The old one is destroyed first so that two are not attached to the same shell
        // at once; "panel" dangles from here on.
        m_program.reset();
        m_program = std::make_unique<Program>(*m_shell, m_dir->path());
    }
    Form5& panel = showPanel();
    press({QStringLiteral("Down")});
    QCOMPARE(panel.grab().toImage(), byPointer[0]);
    // Four more steps from row 0 reach row 4, the second row drawn with the pointer.
    press(QStringList(4, QStringLiteral("Down")));
    QCOMPARE(panel.grab().toImage(), byPointer[1]);
    press({QStringLiteral("End")});
    QCOMPARE(panel.grab().toImage(), byPointer[2]);
}

void TestLauncherPanel::cutTitleShowsWholeInATip() {
    const QString longTitle = QStringLiteral("A rather long launcher title that runs on");
    writeFile(QStringLiteral("[EXE]\r\nTitle0=短い\r\nEXE_N0=/usr/bin/short\r\n"
                             "Title1=%1\r\nEXE_N1=/usr/bin/long & <b>\r\n"
                             "Title2=Averyveryverylongwordwithoutbreaks\r\nEXE_N2=/x\r\n")
                  .arg(longTitle));
    Form5& panel = showPanel();
    // Neither a title that fits nor an unset row gets a tip.
    QVERIFY(panel.Label1[0]->toolTip().isEmpty());
    QVERIFY(panel.Label1[3]->toolTip().isEmpty());
    const QString tip = panel.Label1[1]->toolTip();
    QVERIFY2(tip.contains(longTitle), qPrintable(tip));
    // The path appears with "&", "<" and ">" escaped, so the tip shows them as letters instead of
    // reading "<b>" as a tag.
    QVERIFY2(tip.contains(QStringLiteral("/usr/bin/long &amp; &lt;b&gt;")), qPrintable(tip));
    QCOMPARE(panel.Picture1[1]->toolTip(), tip);
    // A single long word is cut too, although it has no blank to break at.
    QVERIFY(!panel.Label1[2]->toolTip().isEmpty());

    // A shorter title the next time leaves no tip behind.
    panel.hide();
    writeFile(QStringLiteral("[EXE]\r\nTitle1=短い\r\nEXE_N1=/usr/bin/short\r\n"));
    panel.show();
    QVERIFY(panel.Label1[1]->toolTip().isEmpty());
}

void TestLauncherPanel::badFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title0");
    QTest::addColumn<QString>("path0");

    // 0x81 starts a two-byte character, but a blank cannot end one: only the 0x81 becomes a
    // replacement character and the blank survives. The lone 0xff is replaced as well.
    QTest::newRow("not CP932") << QByteArray("[EXE]\r\nTitle0=\x81\x20ok\xff\r\nEXE_N0=/x\r\n")
                               << QStringLiteral("\uFFFD ok\uFFFD") << "/x";
    static const char withNul[] = "[EXE]\r\nTitle0=ab\0cd\r\nEXE_N0=/\0x\r\n";
    // The size is given because a plain C string would end at the first NUL. Both values stop at
    // their NUL, "ab" and "/", and the lines after it are still read.
    QTest::newRow("NUL bytes") << QByteArray(withNul, sizeof withNul - 1) << "ab"
                               << "/";
    // Section and key names match in either case, blanks and quotes around a value are dropped,
    // and lines starting with ";" are skipped. The first matching section wins, so the later
    // "[EXE]" does not replace "kept".
    QTest::newRow("other sections and comments")
        << QByteArray("; Title0=comment\r\n[Other]\r\nTitle0=other\r\n[exe]\r\n"
                      "odd line without equals\r\n;Title0=commented\r\n  title0 = \"kept\" \r\n"
                      "EXE_N0=/y\r\n[EXE]\r\nTitle0=second section\r\n")
        << "kept"
        << "/y";
    // "[EXE" without its bracket opens no section; the proper header after it does. The last line
    // counts although no line break ends it.
    QTest::newRow("binary junk")
        << QByteArray("\xef\xbb\xbf[EXE\r\n]]]==\r\n[EXE]\r\n\x1a\x1b=\x7f\r\nEXE_N0=/z") << ""
        << "/z";
    // The entries come last, so that every reading goes through the whole file.
    QByteArray huge = "[Padding]\r\n";
    // Each line is 203 bytes long, so about 155,000 of them fill the 30 MB. 0x82 is a lead byte in
    // CP932, which makes the decoder work on every value.
    const QByteArray line = QByteArray(100, 'x') + "=" + QByteArray(100, '\x82') + "\r\n";
    while (huge.size() < 30 * 1024 * 1024)
        huge += line;
    huge += "[EXE]\r\nTitle0=big\r\nEXE_N0=/late\r\n";
    QTest::newRow("30 MB") << huge << "big"
                           << "/late";
}

// Whatever the bytes, row 0 must show its expected title and start its expected path.
void TestLauncherPanel::badFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, path0);
    writeFile(bytes);
    Form5& panel = showPanel();
    QTEST(panel.Label1[0]->caption(), "title0");
    // Junk may not spill into other rows. The loop ends before Cancel, which is no entry and has a
    // caption of its own.
    for (int i = 1; i < EntryStore::slotCount; ++i)
        QCOMPARE(panel.Label1[i]->caption(), QString());
    release(QStringLiteral("L0"), Qt::LeftButton);
    QCOMPARE(m_shell->executed, path0.isEmpty() ? QStringList() : QStringList{path0});
}

// Creates the application object that widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestLauncherPanel)
#include "test_launcher_panel.moc"
