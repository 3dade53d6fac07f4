/*
 * Drives the registration dialog, Form6, through a real Program with a fake shell, using clicks
 * and key events as a user would. A typical test writes list bytes, lets openFor() right-click a
 * panel row, types into the fields and presses OK. It then compares the file byte for byte, the
 * message boxes noted by the watcher, and the panel. init() gives each test and each data row its
 * own folder, shell, program and watcher, so no test depends on what another one saved. Expected
 * bytes are spelled in CP932, the code page of the list, because a save may change only the two
 * values of the chosen row.
 */
#include "app/program.h"
#include "fake_shell.h"
#include "forms/colors.h"
#include "forms/screen.h"
#include "forms/twips.h"
#include "launcher/entry_store.h"
#include "launcher/launcher_panel.h"
#include "launcher/registration_dialog.h"
#include "modal_watcher.h"
#include "profile/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/mount.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Source literals here are Unicode while the list is CP932, so expected file contents go through
// this conversion before they are compared.
QByteArray cp932(const QString& text) {
    return codepage::toCp932(text);
}

// N counts the literal's terminator, so N - 1 drops that one byte and keeps the NULs inside. A
// plain QByteArray(s) would stop at the first NUL: b("ab\0cd") has 5 bytes, not 2.
template <qsizetype N> QByteArray b(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

// The rows differ on purpose: 0 and 3 have title and path, 2 has a path only, 1 has nothing.
// [Other] repeats Title3, so code that ignores sections would read or overwrite the wrong line.
const QByteArray fixture = cp932(QStringLiteral("; 道具の一覧\r\n"
                                                "[EXE]\r\n"
                                                "Title0=エディタ\r\n"
                                                "EXE_N0=/usr/bin/editor\r\n"
                                                "EXE_N2=/usr/bin/two\r\n"
                                                "Title3=古い\r\n"
                                                "EXE_N3=/usr/bin/old\r\n"
                                                "[Other]\r\n"
                                                "Title3=よそ\r\n"));

// Counts how often a window is hidden and shown.
class VisibilityCounter : public QObject {
public:
    // Counting starts with this call, so a counter made after openFor() does not see the panel's
    // first showing.
    explicit VisibilityCounter(QWidget* window) { window->installEventFilter(this); }
    int hides = 0;
    int shows = 0;

protected:
    // Each comparison adds 0 or 1. Returning false passes the event on, so the window behaves as
    // if nobody were counting.
    bool eventFilter(QObject*, QEvent* event) override {
        hides += event->type() == QEvent::Hide;
        shows += event->type() == QEvent::Show;
        return false;
    }
};

} // namespace

// Qt Test calls init() before and cleanup() after each test, and again for each data row. The
// _data functions run before init(), so m_program and the other members are not there for them;
// rows may hold plain values or control names, but no widgets.
class TestRegistrationDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placedAndLaidOut();
    void activateFillsTheFields_data();
    void activateFillsTheFields();
    void keyboard();
    void okSavesAndRefreshesThePanel();
    void okWithEmptyTitle();
    void okCreatesTheMissingFile();
    void closingsSaveNothing_data();
    void closingsSaveNothing();
    void failedWriteKeepsEverything();
    void unsavableTextSavesNothing_data();
    void unsavableTextSavesNothing();
    void browseRemembersTheLastChoice();
    void browsedWindowsProgramKeepsItsWindowsSpelling();
    void saveKeepsTheRestOfTheFile_data();
    void saveKeepsTheRestOfTheFile();
    void titleFromAnInputMethod();
    void untouchedTitleKeepsItsBytes_data();
    void untouchedTitleKeepsItsBytes();
    void listInAnotherEncodingIsNotAppendedTo_data();
    void listInAnotherEncodingIsNotAppendedTo();
    void okShowsTheLauncherHiddenMeanwhile();
    void longValuesShowCutAndSaveWhole_data();
    void longValuesShowCutAndSaveWhole();
    void startingListGoesToTheUsersCopy();
    void aListThatLinksNowhereSaysWhereTheSaveWent();

private:
    // Asked anew each time, because the program may move from a list beside it to the user's own
    // copy on the first save. fileBytes() therefore reads whichever list is in use at that moment.
    QString filePath() const { return m_program->entries().filePath(); }
    void writeFile(const QByteArray& bytes);
    QByteArray fileBytes() const;
    // Shows the panel and right-clicks entry row n, as a user opens the dialog.
    Form6& openFor(int n);
    void clickAt(QWidget* window, QWidget* control, Qt::MouseButton button = Qt::LeftButton);
    static void type(QLineEdit* edit, const QString& text);
    // Returns the index of the one highlighted row, -1 for none, -2 for more than one, and -3 when
    // a row without the highlight has a text colour other than black.
    int markedRow();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeShell> m_shell;
    // Built on *m_shell and the path of m_dir, so both must exist before it and outlive it.
    std::unique_ptr<Program> m_program;
    // Notes the message boxes that come up in boxes. A test that expects other dialogs sets
    // onDialog, which is handed the open dialog.
    std::unique_ptr<ModalWatcher> m_watcher;
};

// The order matters: the folder comes first, then the environment variable and the empty list, and
// only then the Program that has to find them. The fixture is written last because filePath()
// needs the program.
void TestRegistrationDialog::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_shell = std::make_unique<FakeShell>();
    // The user's own list, where one is made, is each test's own too.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    // A list beside the program keeps it there, as in a build folder.
    QFile(m_dir->filePath(QStringLiteral("MadoList.ini"))).open(QIODevice::WriteOnly);
    m_program = std::make_unique<Program>(*m_shell, m_dir->path());
    m_watcher = std::make_unique<ModalWatcher>();
    writeFile(fixture);
}

// Takes things down from the user to the used: the program goes before the shell it was built
// with, and the folder goes last, when nothing that works in it is left.
void TestRegistrationDialog::cleanup() {
    m_watcher.reset();
    m_program.reset();
    m_shell.reset();
    m_dir.reset();
}

// A failed check returns from this helper only; the test is marked as failed but its body runs on.
// Truncate makes the bytes given here the whole file.
void TestRegistrationDialog::writeFile(const QByteArray& bytes) {
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The placeholder keeps a file that cannot be opened apart from an empty one, and shows up as such
// in a failed comparison.
QByteArray TestRegistrationDialog::fileBytes() const {
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The event goes to the native window, so Qt picks the widget under the point and a covered
// control would not get the click. Cutting the geometry to the window keeps the point inside it
// for a control that sticks out. geometry() is relative to the parent, so the control must be a
// direct child of the window.
void TestRegistrationDialog::clickAt(QWidget* window, QWidget* control, Qt::MouseButton button) {
    const QPoint pos = (control->geometry() & window->rect()).center();
    QTest::mouseMove(window->windowHandle(), pos);
    QTest::mouseClick(window->windowHandle(), button, {}, pos);
}

// Only warns when a window is not exposed: QVERIFY contains a bare return, which does not compile
// in a function that returns a reference. A panel already on screen is not shown again, so a test
// can open a second row while it is up.
Form6& TestRegistrationDialog::openFor(int n) {
    Form5& panel = m_program->form5();
    if (!panel.isVisible()) {
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel))
            qWarning("panel not exposed");
    }
    clickAt(&panel, panel.Label1[n], Qt::RightButton);
    Form6& dialog = m_program->form6();
    if (!QTest::qWaitForWindowExposed(&dialog))
        qWarning("dialog not exposed");
    return dialog;
}

// With everything selected, the first character replaces the old text. An empty text sends no
// characters, so Delete has to clear the field instead.
void TestRegistrationDialog::type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    // One key event per character, carrying the character as its text, as a keyboard or an
    // input method delivers it.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
}

// Once two rows are blue the result stays at -2, since marked is then no longer -1. A wrong text
// colour ends the search at once with -3, so comparing with -1 also proves that every row is back
// to black text.
int TestRegistrationDialog::markedRow() {
    int marked = -1;
    for (int i = 0; i < Form5::rows; ++i) {
        Label* label = m_program->form5().Label1[i];
        if (label->backColor() == colors::blue)
            marked = marked == -1 ? i : -2;
        else if (label->foreColor() != colors::black)
            return -3;
    }
    return marked;
}

void TestRegistrationDialog::placedAndLaidOut() {
    Form6& dialog = openFor(0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Form6"));
    // The same size as the 7170 by 1935 twips used below, at 15 twips to a pixel: 7170 / 15 = 478
    // and 1935 / 15 = 129.
    QCOMPARE(dialog.size(), QSize(478, 129));
    // Centred in twips first and turned into pixels afterwards, so rounding falls where the test
    // expects it. A screen 28800 twips wide gives (28800 - 7170) / 2 = 10815, which is pixel 721
    // at 15 twips each.
    const int left = (screen::widthTwips() - 7170) / 2;
    const int top = (screen::heightTwips() - 1935) / 2;
    QCOMPARE(dialog.pos(), QPoint(twips::toPixels(left), twips::toPixels(top)));
    // The title-bar picture covers the top rows; the border lines start below it.
    const QImage picture = QImage(QStringLiteral(":/art/form6_title.png"));
    // The picture is wider than the dialog, 483 against 478, so the strip compared below lies
    // wholly inside both images.
    QCOMPARE(picture.size(), QSize(483, 23));
    // Columns 1 to 476 and rows 0 to 15: the outermost column on either side is left out. Both
    // images are brought to RGB32 so that only colours are compared, not pixel formats.
    const QRect bar(1, 0, 476, 16);
    QCOMPARE(dialog.grab().toImage().copy(bar).convertToFormat(QImage::Format_RGB32),
             picture.copy(bar).convertToFormat(QImage::Format_RGB32));
    // The captions show whole, though the desktop's stand-in for their font is wider.
    for (Label* caption : {dialog.Label3, dialog.Label4}) {
        // A caption may reach to its label's own right edge or to the pixel before the title
        // field, whichever comes first; past that it would be cut or covered.
        const int room = qMin(caption->geometry().right(), dialog.Text1->x() - 1);
        const QRect text = QFontMetrics(caption->font()).boundingRect(caption->caption());
        QVERIFY2(caption->x() + text.right() <= room, qPrintable(caption->caption()));
    }
}

// The notice goes with an empty title, not an empty path: row 2 has a path and still shows it,
// while row 24 has a title without a path and does not.
void TestRegistrationDialog::activateFillsTheFields_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("notice");

    QTest::newRow("title and path") << 0 << "エディタ"
                                    << "/usr/bin/editor" << false;
    QTest::newRow("path only") << 2 << ""
                               << "/usr/bin/two" << true;
    QTest::newRow("unset") << 1 << ""
                           << "" << true;
    QTest::newRow("key of another section is not ours") << 3 << "古い"
                                                        << "/usr/bin/old" << false;
    // 120 characters of two bytes each, 240 bytes in the file, to show that no short buffer cuts
    // the value.
    const QString longTitle = QString(120, QChar(u'長'));
    QTest::newRow("long value read whole") << 24 << longTitle << "" << false;
}

// Row 24 is not in the fixture, so that case writes a list of its own before the dialog opens. The
// notice's caption is the same in every row; only whether it is hidden changes.
void TestRegistrationDialog::activateFillsTheFields() {
    QFETCH(int, row);
    QFETCH(QString, title);
    if (row == 24)
        writeFile(cp932(QStringLiteral("[EXE]\r\nTitle24=")) + cp932(title) + "\r\n");
    Form6& dialog = openFor(row);
    QCOMPARE(m_program->SelIndex, row);
    QCOMPARE(dialog.Text1->text(), title);
    QTEST(dialog.Text2->text(), "path");
    QTEST(!dialog.Label5->isHidden(), "notice");
    QCOMPARE(dialog.Label5->caption(), QStringLiteral("現在何も設定されていません"));
}

// The caret starts in the title; Tab walks title, path, browse, Cancel, OK; Enter and Escape
// neither save nor close.
void TestRegistrationDialog::keyboard() {
    Form6& dialog = openFor(0);
    QCOMPARE(dialog.focusWidget(), dialog.Text1);
    // Five Tab presses visit the other four controls and must end on the title again, which proves
    // the circle is closed and holds nothing else.
    QList<QWidget*> order;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        order << dialog.focusWidget();
    }
    QCOMPARE(order, (QList<QWidget*>{dialog.Text2, dialog.Command1, dialog.Command2,
                                     dialog.Command3, dialog.Text1}));
    // QDialog lets Enter press a default or autoDefault button, so both flags have to be off for
    // Enter to do nothing in the text fields.
    for (QPushButton* button : {dialog.Command1, dialog.Command2, dialog.Command3}) {
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->isDefault());
    }
    // The title is changed first so that an unwanted save would show in the file; saving the old
    // values could leave the same bytes.
    type(dialog.Text1, QStringLiteral("changed"));
    QTest::keyClick(dialog.Text1, Qt::Key_Return);
    QTest::keyClick(dialog.Text1, Qt::Key_Enter);
    QTest::keyClick(dialog.Text1, Qt::Key_Escape);
    // Gives anything the keys may have queued a chance to run before the checks that nothing
    // happened.
    QTest::qWait(30);
    QVERIFY(dialog.isVisible());
    QVERIFY(m_watcher->boxes.isEmpty());
    QCOMPARE(fileBytes(), fixture);
}

// Title and path hold quotes, a semicolon, a leading hyphen and shell syntax. All of it must reach
// the file and the message as plain text, neither escaped, cut off as a comment, nor run.
void TestRegistrationDialog::okSavesAndRefreshesThePanel() {
    const QString title = QStringLiteral("新しい 題 \"x\";$(touch y)");
    const QString path = QStringLiteral("/opt/ソフト/-run me;'$(touch pwned)'");
    // The fake shell hands out this icon only for the path typed below, so a red picture on row 3
    // proves that the row was refreshed with the new path.
    m_shell->icons.insert(path, [] {
        QPixmap icon(16, 16);
        icon.fill(Qt::red);
        return icon;
    }());
    Form6& dialog = openFor(3);
    Form5& panel = m_program->form5();
    VisibilityCounter panelSeen(&panel);
    type(dialog.Text1, title);
    type(dialog.Text2, path);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);

    // Built from the fixture by two replacements, so the comment, the other rows and the Title3 of
    // [Other] are checked as well. The replaced title line includes its old value, which keeps
    // [Other] out of it.
    QByteArray expected = fixture;
    expected.replace(cp932(QStringLiteral("Title3=古い")), "Title3=" + cp932(title));
    expected.replace("EXE_N3=/usr/bin/old", "EXE_N3=" + cp932(path));
    QCOMPARE(fileBytes(), expected);
    QCOMPARE(m_watcher->boxes.size(), 1);
    QCOMPARE(m_watcher->boxes[0].title, QStringLiteral("Tenmado"));
    QCOMPARE(m_watcher->boxes[0].text,
             QStringLiteral("『") + title + QStringLiteral("』を設定しました"));
    QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Information);
    QVERIFY(!dialog.isVisible());
    // The panel stays, and only the saved row changes.
    QVERIFY(panel.isVisible());
    QCOMPARE(panelSeen.hides, 0);
    QCOMPARE(panelSeen.shows, 0);
    QCOMPARE(panel.Label1[3]->caption(), title);
    // Retried for a while because the icon may arrive after the caption does. Pixel (8, 8) lies in
    // the middle of the 16 by 16 icon.
    QTRY_COMPARE(panel.Picture1[3]->surface().pixelColor(8, 8), QColor(Qt::red));
    QCOMPARE(markedRow(), -1);
}

// An empty title is a valid entry: the key stays with nothing after the equals sign, and the path
// is kept as it was.
void TestRegistrationDialog::okWithEmptyTitle() {
    Form6& dialog = openFor(0);
    type(dialog.Text1, QString());
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);
    QByteArray expected = fixture;
    expected.replace(cp932(QStringLiteral("Title0=エディタ")), "Title0=");
    QCOMPARE(fileBytes(), expected);
    QCOMPARE(m_watcher->boxes.size(), 1);
    QCOMPARE(m_watcher->boxes[0].text, QStringLiteral("『』を設定しました"));
    QCOMPARE(m_program->form5().Label1[0]->caption(), QString());
    QCOMPARE(m_program->entries().ReadPath(0), QStringLiteral("/usr/bin/editor"));
}

// With no list to edit, the save builds one from nothing: the section header and the two keys of
// the row, with CRLF line ends.
void TestRegistrationDialog::okCreatesTheMissingFile() {
    QVERIFY(QFile::remove(filePath()));
    Form6& dialog = openFor(5);
    QCOMPARE(dialog.Text1->text(), QString());
    type(dialog.Text1, QStringLiteral("五"));
    type(dialog.Text2, QStringLiteral("/bin/five"));
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);
    QCOMPARE(fileBytes(), cp932(QStringLiteral("[EXE]\r\nTitle5=五\r\nEXE_N5=/bin/five\r\n")));
    QCOMPARE(m_program->form5().Label1[5]->caption(), QStringLiteral("五"));
}

// Controls are given by name because the dialog does not exist yet when this function runs.
void TestRegistrationDialog::closingsSaveNothing_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("Cancel button") << "Command2";
    QTest::newRow("close box") << "Label1";
    QTest::newRow("right-hand boxes") << "Label2";
    QTest::newRow("window manager's close") << "close";
}

void TestRegistrationDialog::closingsSaveNothing() {
    QFETCH(QString, control);
    Form6& dialog = openFor(0);
    type(dialog.Text1, QStringLiteral("捨てる"));
    type(dialog.Text2, QStringLiteral("/bin/discard"));
    if (control == QLatin1String("close")) {
        // close() returns false when the window turns the close event down. The dialog is still
        // expected to be gone from the screen, so it hides itself rather than letting Qt close it.
        QVERIFY(!dialog.close());
    } else {
        QWidget* target = control == QLatin1String("Command2")
                              ? static_cast<QWidget*>(dialog.Command2)
                          : control == QLatin1String("Label1") ? dialog.Label1
                                                               : dialog.Label2;
        clickAt(&dialog, target);
    }

    QVERIFY(!dialog.isVisible());
    QVERIFY(m_program->form5().isVisible());
    QCOMPARE(markedRow(), -1);
    QCOMPARE(fileBytes(), fixture);
    QVERIFY(m_watcher->boxes.isEmpty());
    // Opening the row again must load it from the file, not bring back the discarded text. The
    // test goes on using the first reference, so it relies on form6() handing out the same dialog.
    openFor(0);
    QCOMPARE(dialog.Text1->text(), QStringLiteral("エディタ"));
}

// After a failed save the dialog stays open with the typed text and its row stays highlighted, so
// the user can mend the cause and press OK again.
void TestRegistrationDialog::failedWriteKeepsEverything() {
    // A folder where the file should be: neither readable as a file nor replaceable, even for
    // root.
    QVERIFY(QFile::remove(filePath()));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("MadoList.ini")));
    Form6& dialog = openFor(2);
    Form5& panel = m_program->form5();
    VisibilityCounter panelSeen(&panel);
    type(dialog.Text1, QStringLiteral("二番"));
    type(dialog.Text2, QStringLiteral("/bin/two"));
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);

    QCOMPARE(m_watcher->boxes.size(), 1);
    // Exactly three lines are expected further down: what failed, where, and why. The path may
    // stand only in the second.
    const ModalWatcher::Box box = m_watcher->boxes[0];
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Tenmado"));
    QVERIFY2(box.text.contains(QStringLiteral("『二番』を保存できませんでした")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(filePath()), qPrintable(box.text));
    // The reason is the user's language and does not repeat the path.
    QCOMPARE(box.text.split(QRegularExpression(QStringLiteral("\r\n?|\n"))),
             (QStringList{QStringLiteral("『二番』を保存できませんでした。"),
                          QStringLiteral("保存先: ") + filePath(),
                          QStringLiteral("理由: 同じ名前のフォルダーがあります")}));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.Text1->text(), QStringLiteral("二番"));
    QCOMPARE(dialog.Text2->text(), QStringLiteral("/bin/two"));
    QCOMPARE(panelSeen.hides, 0);
    QCOMPARE(m_program->form5().Label1[2]->backColor(), colors::blue);
    QCOMPARE(m_program->form5().Label1[2]->foreColor(), colors::white);

    // Once the cause is gone, the same OK saves what is still there.
    QVERIFY(QDir(m_dir->path()).rmdir(QStringLiteral("MadoList.ini")));
    // The empty file stands in for the list as init() makes it, so the save lands beside the
    // program again. As it holds nothing, the result has just the two keys of row 2.
    QFile(m_dir->filePath(QStringLiteral("MadoList.ini"))).open(QIODevice::WriteOnly);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);
    QCOMPARE(m_watcher->boxes.size(), 2);
    QCOMPARE(m_watcher->boxes[1].icon, QMessageBox::Information);
    QCOMPARE(fileBytes(), cp932(QStringLiteral("[EXE]\r\nTitle2=二番\r\nEXE_N2=/bin/two\r\n")));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(markedRow(), -1);
}

// The last column is the character the message must name. A wave dash in a title is saved as the
// fullwidth tilde, but in a path it is refused, since another character would name another file.
void TestRegistrationDialog::unsavableTextSavesNothing_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("named");
    QTest::newRow("in the title") << u"Café"_s << u"/bin/cafe"_s << u"「é」"_s;
    // The title alone could be saved; it must not be, or it would name the old path.
    QTest::newRow("in the path") << u"実行"_s << u"/home/josé/bin/run"_s << u"「é」"_s;
    QTest::newRow("wave dash in the path") << u"x"_s << u"/tmp/9〜5"_s << u"「〜」"_s;
}

// Title and path are saved together or not at all: one character that does not fit, in either
// field, leaves the whole file as it was and the dialog open.
void TestRegistrationDialog::unsavableTextSavesNothing() {
    QFETCH(QString, title);
    QFETCH(QString, path);
    QFETCH(QString, named);
    Form6& dialog = openFor(3);
    type(dialog.Text1, title);
    type(dialog.Text2, path);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);

    QCOMPARE(fileBytes(), fixture);
    QCOMPARE(m_watcher->boxes.size(), 1);
    QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Critical);
    const QString reason = named + u"はこのファイルの文字コード（シフトJIS）で保存できません"_s;
    QVERIFY2(m_watcher->boxes[0].text.endsWith(u"理由: "_s + reason),
             qPrintable(m_watcher->boxes[0].text));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.Text2->text(), path);
}

// Runs the browse button four times. Before any choice, cancelling leaves the path alone; after
// one, cancelling puts the last chosen file into the field, even over text typed by hand since.
void TestRegistrationDialog::browseRemembersTheLastChoice() {
    const QString chosen = m_dir->filePath(QStringLiteral("run me"));
    QFile dotless(chosen);
    QVERIFY(dotless.open(QIODevice::WriteOnly));
    dotless.close();

    // Each step is called with the open file-open dialog until it returns true, having closed
    // it.
    QList<std::function<bool(QFileDialog*)>> script;
    QStringList startedWith;
    bool fresh = true;
    int calls = 0;
    // Called again and again while a dialog is open, so fresh marks the first look at each one;
    // only then is the starting selection noted. The limit of 500 calls, shared by the whole test,
    // stops a step that never manages to close its dialog.
    m_watcher->onDialog = [&](QDialog* d) {
        auto* fileDialog = qobject_cast<QFileDialog*>(d);
        if (!fileDialog || script.isEmpty() || ++calls > 500) {
            d->reject();
            QFAIL("unexpected dialog");
        }
        if (std::exchange(fresh, false))
            startedWith << fileDialog->selectedFiles().value(0);
        if (script.first()(fileDialog)) {
            script.removeFirst();
            fresh = true;
        }
    };
    const auto leave = [](QFileDialog* d) {
        d->reject();
        return true;
    };
    // Typed into its name field, as a user does: selectFile() leaves the field alone while it
    // has the focus.
    const auto choose = [&](QFileDialog* d) {
        // fileNameEdit is the object name Qt's own file dialog gives its name field, so this works
        // only while the native dialog is not used. If the field is not found, the step reports
        // false and is tried again.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        name->setText(chosen);
        // QFileDialog declares accept() protected while QDialog has it public, so the call goes
        // through the base class and still reaches the override. The dialog may refuse and stay
        // open; then the result is false and the step is repeated.
        static_cast<QDialog*>(d)->accept();
        return !d->isVisible();
    };
    const auto showsEveryFile = [&](QFileDialog* d) {
        // Its one filter takes every file, also one without a dot in its name.
        const QString filter = d->nameFilters().value(0);
        const QString patterns =
            QRegularExpression(QStringLiteral("\\(([^()]*)\\)$")).match(filter).captured(1);
        // The checks sit in a lambda of their own because their bare return would not compile in
        // one that returns bool. If they fail, choose() still runs and closes the dialog. A
        // pattern such as *.* would fail here, as "run me" has no dot.
        [&] {
            QCOMPARE(d->nameFilters().size(), 1);
            QVERIFY2(QDir::match(patterns.split(QLatin1Char(' ')), QStringLiteral("run me")),
                     qPrintable(filter));
        }();
        return choose(d);
    };

    Form6& dialog = openFor(0);
    type(dialog.Text1, QStringLiteral("typed"));
    script << leave;
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    QCOMPARE(dialog.Text2->text(), QStringLiteral("/usr/bin/editor"));

    script << showsEveryFile;
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    QCOMPARE(dialog.Text2->text(), chosen);

    type(dialog.Text2, QStringLiteral("/typed/by/hand"));
    script << leave;
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    QCOMPARE(dialog.Text2->text(), chosen);
    // Coming back from the file-open dialog does not reload the entry.
    QCOMPARE(dialog.Text1->text(), QStringLiteral("typed"));

    // The choice outlives the dialog's showing, for any entry.
    clickAt(&dialog, dialog.Command2);
    openFor(1);
    script << leave;
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    QCOMPARE(dialog.Text2->text(), chosen);
    QVERIFY(script.isEmpty());
    // The second opening starts empty because the first was cancelled. The third and fourth start
    // at the chosen file, whatever had been typed and whichever row was open.
    QCOMPARE(startedWith, (QStringList{QString(), QString(), chosen, chosen}));
    QCOMPARE(fileBytes(), fixture);
}

// The desktop says how an entry spells the chosen file; what it says is what is saved.
void TestRegistrationDialog::browsedWindowsProgramKeepsItsWindowsSpelling() {
    const QString chosen = m_dir->filePath(QStringLiteral("drive_c/表/run.exe"));
    QVERIFY(QDir().mkpath(QFileInfo(chosen).absolutePath()));
    QFile program(chosen);
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    // The fake shell maps the chosen file to this spelling, so the path field must show it and not
    // the Unix path from the file dialog.
    m_shell->entryPaths.insert(chosen, QStringLiteral("C:\\表\\run.exe"));
    m_watcher->onDialog = [&](QDialog* d) {
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(chosen);
            d->accept();
        } else {
            d->reject();
        }
    };
    Form6& dialog = openFor(3);
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    QCOMPARE(dialog.Text2->text(), QStringLiteral("C:\\表\\run.exe"));
    // The first handler rejects a dialog that has no name field. From here on the next dialog is
    // the box that follows OK, so it is simply accepted.
    m_watcher->onDialog = [](QDialog* d) { d->accept(); };
    clickAt(&dialog, dialog.Command3);
    // The second CP932 byte of 表 is 0x5C, the same as a backslash. It has to stay part of the
    // character, so the file holds 0x95 0x5C and then the real separator.
    QVERIFY(fileBytes().contains("EXE_N3=C:\\\x95\x5C\\run.exe\r\n"));
}

// Row 3 is saved as T and P in every case, and all else must stay, even bytes that are not CP932
// text. The expected results are spelled out in full, not derived.
void TestRegistrationDialog::saveKeepsTheRestOfTheFile_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("not CP932 around")
        << b("\x81\xff[EXE]\r\n\x81=\x82\r\n[EXE]\r\nTitle3=\x81\xfe\r\nEXE_N3=\xa0\xfd\r\nz=\x81")
        << b("\x81\xff[EXE]\r\n\x81=\x82\r\n[EXE]\r\nTitle3=T\r\nEXE_N3=P\r\nz=\x81");
    QTest::newRow("NUL bytes around")
        << b("[EXE]\r\nA=\0\0\r\nTitle3=old\0old\r\nEXE_N3=x\r\n\0[X]\0\r\n")
        << b("[EXE]\r\nA=\0\0\r\nTitle3=T\r\nEXE_N3=P\r\n\0[X]\0\r\n");
    // The key is found in spite of its case and indent, and its line keeps both; only the blanks
    // after the old value go. EXE_N3 is missing from [EXE], so it is added at the end of that
    // section, before [Z], with the file's own LF. The commented line and the keys of the other
    // sections do not count.
    QTest::newRow("other sections, comments, odd lines")
        << b("[Other]\nTitle3=o\n; c\n[EXE]\n;Title3=c\nodd\n  title3 = old  \n[Z]\nEXE_N3=z")
        << b("[Other]\nTitle3=o\n; c\n[EXE]\n;Title3=c\nodd\n  title3 = T\nEXE_N3=P\n[Z]\n"
             "EXE_N3=z");
    // The added line needs a line break before it, yet the file still ends without one, as it did
    // before.
    QTest::newRow("no newline at the end")
        << b("[EXE]\r\nTitle3=old") << b("[EXE]\r\nTitle3=T\r\nEXE_N3=P");
    QByteArray padding;
    // One line is 60 + 1 + 60 + 2 = 123 bytes, and lines are added until the padding reaches 30
    // MB.
    const QByteArray line = QByteArray(60, 'k') + "=" + QByteArray(60, '\x82') + "\r\n";
    while (padding.size() < 30 * 1024 * 1024)
        padding += line;
    QTest::newRow("30 MB") << "[EXE]\r\nTitle3=old\r\nEXE_N3=old\r\n[Pad]\r\n" + padding
                           << "[EXE]\r\nTitle3=T\r\nEXE_N3=P\r\n[Pad]\r\n" + padding;
}

void TestRegistrationDialog::saveKeepsTheRestOfTheFile() {
    QFETCH(QByteArray, before);
    writeFile(before);
    Form6& dialog = openFor(3);
    type(dialog.Text1, QStringLiteral("T"));
    type(dialog.Text2, QStringLiteral("P"));
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);
    QCOMPARE(m_watcher->boxes.size(), 1);
    QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Information);
    const QByteArray saved = fileBytes();
    QFETCH(QByteArray, after);
    // The sizes are compared first for a readable message. The contents go through a plain == so
    // that a failure does not try to print 30 MB.
    QCOMPARE(saved.size(), after.size());
    QVERIFY(saved == after);
    QCOMPARE(m_program->form5().Label1[3]->caption(), QStringLiteral("T"));
}

// Input methods type WAVE DASH where the file's code page has FULLWIDTH TILDE.
void TestRegistrationDialog::titleFromAnInputMethod() {
    Form6& dialog = openFor(3);
    type(dialog.Text1, u"9〜5時"_s);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);
    QCOMPARE(m_watcher->boxes.size(), 1);
    QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Information);
    // The literal is split after \x60 because the digit 5 would otherwise be read as part of the
    // hex escape. 0x81 0x60 is the one code for both dashes.
    QVERIFY(fileBytes().contains(b("Title3=9\x81\x60"
                                   "5\x8E\x9E\r\n")));
    // Read back, the title has the fullwidth tilde, not the wave dash that was typed, so title and
    // file differ from the input here by design.
    QCOMPARE(m_program->entries().ReadEntry(3).title, u"9～5時"_s);
}

// In each row the box shows less than the file holds, or something else. Saving what the box shows
// would lose the bytes after the NUL, the stray 0x81 or the blanks.
void TestRegistrationDialog::untouchedTitleKeepsItsBytes_data() {
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("NUL byte") << b("ab\0cd") << u"ab"_s;
    // Shown as U+FFFD, which the code page cannot save.
    QTest::newRow("byte that is no character") << b("ab\x81") << u"ab\uFFFD"_s;
    QTest::newRow("blanks around it") << b(" ab  ") << u"ab"_s;
}

// Only the path is changed: the title stays in the file as it was, byte for byte, whatever
// the box could show of it.
void TestRegistrationDialog::untouchedTitleKeepsItsBytes() {
    QFETCH(QByteArray, title);
    writeFile("[EXE]\r\nTitle3=" + title + "\r\nEXE_N3=/bin/old\r\n");
    Form6& dialog = openFor(3);
    QTEST(dialog.Text1->text(), "shown");
    type(dialog.Text2, u"/bin/new"_s);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);
    QCOMPARE(m_watcher->boxes.size(), 1);
    QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Information);
    QVERIFY(fileBytes() == "[EXE]\r\nTitle3=" + title + "\r\nEXE_N3=/bin/new\r\n");
}

// b() drops only the terminator, so the little-endian row keeps the final NUL that belongs to its
// line feed.
void TestRegistrationDialog::listInAnotherEncodingIsNotAppendedTo_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-8 with a byte-order mark")
        << b("\xEF\xBB\xBF[EXE]\r\nTitle3=\xE5\x8F\xA4\r\n") << u"UTF-8"_s;
    QTest::newRow("UTF-16, little end first")
        << b("\xFF\xFE[\0E\0X\0E\0]\0\r\0\n\0") << u"UTF-16"_s;
    QTest::newRow("UTF-16, big end first") << b("\xFE\xFF\0[\0E\0X\0E\0]\0\r\0\n") << u"UTF-16"_s;
}

// Such a list shows no entries; a save would add a second [EXE] in Shift_JIS, making one file
// of two encodings. The dialog says why instead, and keeps what was typed.
void TestRegistrationDialog::listInAnotherEncodingIsNotAppendedTo() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    writeFile(bytes);
    Form6& dialog = openFor(3);
    // The UTF-8 list does hold a Title3, yet the field is empty: the entries of such a file are
    // not read at all.
    QCOMPARE(dialog.Text1->text(), QString());
    type(dialog.Text1, u"三"_s);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);
    QCOMPARE(m_watcher->boxes.size(), 1);
    QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Critical);
    const QString reason = u"理由: このファイルは "_s + encoding +
                           u" で書かれているため、シフトJIS の [EXE] を書き足しません"_s;
    QVERIFY2(m_watcher->boxes[0].text.endsWith(reason), qPrintable(m_watcher->boxes[0].text));
    QVERIFY(fileBytes() == bytes);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.Text1->text(), u"三"_s);
}

// The launcher is hidden while the dialog is open. OK must bring the panel back with the new
// caption and without a highlight.
void TestRegistrationDialog::okShowsTheLauncherHiddenMeanwhile() {
    Form6& dialog = openFor(3);
    m_program->hideLauncher();
    type(dialog.Text1, u"新"_s);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);
    QCOMPARE(m_watcher->boxes.size(), 1);
    Form5& panel = m_program->form5();
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.Label1[3]->caption(), u"新"_s);
    QCOMPARE(markedRow(), -1);
}

// An edited field is saved as typed and an untouched one as it stands in the file. The first row
// mixes both: editing the path must not write back the cut title.
void TestRegistrationDialog::longValuesShowCutAndSaveWhole_data() {
    QTest::addColumn<bool>("longTitle");
    QTest::addColumn<bool>("longPath");
    QTest::addColumn<bool>("editPath");
    QTest::newRow("long title, path edited") << true << false << true;
    QTest::newRow("long path, untouched") << false << true << false;
    QTest::newRow("long path, edited") << false << true << true;
    QTest::newRow("both long, untouched") << true << true << false;
}

// A damaged file may hold a value of many megabytes in one line: the dialog shows its start,
// and OK leaves every byte of it as the file has it unless the box was changed.
void TestRegistrationDialog::longValuesShowCutAndSaveWhole() {
    QFETCH(bool, longTitle);
    QFETCH(bool, longPath);
    QFETCH(bool, editPath);
    // 5 << 20 is 5242880 bytes. The values are plain ASCII, so a byte is a character and
    // left(shown) is exactly what the field should show.
    const QByteArray title = longTitle ? QByteArray(5 << 20, 'T') : QByteArray("short");
    const QByteArray path = longPath ? "/" + QByteArray(5 << 20, 'p') : QByteArray("/bin/short");
    writeFile("[EXE]\r\nTitle3=" + title + "\r\nEXE_N3=" + path + "\r\n[Other]\r\nx=1\r\n");
    Form6& dialog = openFor(3);
    const qsizetype shown = EntryStore::shownLength;
    QCOMPARE(dialog.Text1->text(), QString::fromLatin1(title.left(shown)));
    QCOMPARE(dialog.Text2->text(), QString::fromLatin1(path.left(shown)));
    if (editPath)
        type(dialog.Text2, u"/bin/new"_s);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);
    QCOMPARE(m_watcher->boxes.size(), 1);
    QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Information);
    const QByteArray savedPath = editPath ? QByteArray("/bin/new") : path;
    QVERIFY(fileBytes() ==
            "[EXE]\r\nTitle3=" + title + "\r\nEXE_N3=" + savedPath + "\r\n[Other]\r\nx=1\r\n");
}

// A list shipped read-only beside the program is where the entries come from until the first
// save, which makes the user's own copy with all of it, says where, and reads from it after.
void TestRegistrationDialog::startingListGoesToTheUsersCopy() {
    // A folder on a read-only file system binds root too; elsewhere a read-only file does.
    const QString folder = m_dir->filePath(u"shipped"_s);
    QVERIFY(QDir().mkpath(folder));
    const QByteArray mountPoint = QFile::encodeName(folder);
    // Mounting needs privileges, so for an ordinary user this is false and the test falls back on
    // file permissions.
    const bool mounted =
        ::mount("tenmado-test", mountPoint.constData(), "tmpfs", 0, "size=64k") == 0;
    // Runs on every way out, including a failed check or a skip, and before cleanup() deletes the
    // folder. MNT_DETACH takes the mount away even if a file in it is still open.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    const QString shipped = folder + u"/MadoList.ini"_s;
    {
        // Written while the folder still takes writes; the remount or the permissions make it
        // read-only only afterwards. The inner block closes the file before that.
        QFile file(shipped);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(fixture) == fixture.size());
    }
    if (mounted)
        QVERIFY(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                        nullptr) == 0);
    else
        QVERIFY(QFile::setPermissions(shipped, QFile::ReadOwner));
    if (QFileInfo(shipped).isWritable())
        QSKIP("cannot make a read-only list for this user");
    // Replaces the program from init() with one whose folder is the read-only one. Before the
    // first save filePath() must name the shipped list, and after it the user's copy.
    m_program = std::make_unique<Program>(*m_shell, folder);
    QCOMPARE(filePath(), shipped);
    const QString own = m_dir->filePath(u"config/tenmado/MadoList.ini"_s);
    // No copy of the user's own may be there beforehand, or the entries could come from it and the
    // save would not have to create one.
    QFile::remove(own);
    const auto removeOwn = qScopeGuard([&] { QFile::remove(own); });
    Form6& dialog = openFor(3);
    QCOMPARE(dialog.Text1->text(), u"古い"_s);
    type(dialog.Text1, u"新しい"_s);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);

    QCOMPARE(m_watcher->boxes.size(), 1);
    QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Information);
    QVERIFY2(m_watcher->boxes[0].text.endsWith(QDir::toNativeSeparators(own)),
             qPrintable(m_watcher->boxes[0].text));
    QFile shippedFile(shipped);
    QVERIFY(shippedFile.open(QIODevice::ReadOnly));
    QCOMPARE(shippedFile.readAll(), fixture);
    QCOMPARE(filePath(), own);
    // The copy holds the whole shipped list, comment and other section included, with just the one
    // title changed.
    QByteArray expected = fixture;
    expected.replace(cp932(u"Title3=古い"_s), cp932(u"Title3=新しい"_s));
    QCOMPARE(fileBytes(), expected);
}

// The list beside the program is a link to a file that is not there (a stick not plugged in):
// the save goes to the user's own list, the link stays, and the box says where and why.
void TestRegistrationDialog::aListThatLinksNowhereSaysWhereTheSaveWent() {
    const QString folder = m_dir->filePath(u"program"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString link = folder + u"/MadoList.ini"_s;
    const QString nowhere = m_dir->filePath(u"unplugged/MadoList.ini"_s);
    // The folder unplugged is not created; a symbolic link can be made without its target, which
    // gives the dangling link needed here.
    QVERIFY(QFile::link(nowhere, link));
    m_program = std::make_unique<Program>(*m_shell, folder);
    const QString own = m_dir->filePath(u"config/tenmado/MadoList.ini"_s);
    QFile::remove(own);
    const auto removeOwn = qScopeGuard([&] { QFile::remove(own); });
    Form6& dialog = openFor(2);
    type(dialog.Text1, u"二"_s);
    type(dialog.Text2, u"/bin/two"_s);
    QTest::mouseClick(dialog.Command3, Qt::LeftButton);

    QCOMPARE(m_watcher->boxes.size(), 1);
    const QString text = m_watcher->boxes[0].text;
    QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Information);
    QVERIFY2(text.startsWith(u"『二』を設定しました\n"_s), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(own)), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(link)), qPrintable(text));
    QVERIFY2(text.contains(u"存在しないファイルへのリンク"_s), qPrintable(text));
    // A save could go wrong by replacing the link with a file or by creating its target. The link
    // must still be one, point to the same place, and lead to nothing.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), nowhere);
    QVERIFY(!QFileInfo::exists(nowhere));
    QCOMPARE(filePath(), own);
    // There was no list to copy from, so the user's own holds only the saved row.
    QCOMPARE(fileBytes(), cp932(u"[EXE]\r\nTitle2=二\r\nEXE_N2=/bin/two\r\n"_s));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestRegistrationDialog)
#include "test_registration_dialog.moc"
