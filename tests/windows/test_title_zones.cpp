/*
 * Moves and clicks a simulated pointer on the bar and compares the side windows and title
 * highlights that are left showing. The table tests put up a starting state with setUp(), look for
 * a pixel that belongs to the named zone, send the pointer there and compare shownWindows() and
 * shownHighlights() with the row. The path tests use fixed coordinates instead, because the result
 * depends on what is crossed on the way. Clicks can open modal boxes, which ModalWatcher records
 * and closes so that the click returns.
 */
#include "app/program.h"
#include "bar/bar_window.h"
#include "core/resident_window.h"
#include "fake_shell.h"
#include "forms/dialogs.h"
#include "launcher/launcher_panel.h"
#include "modal_watcher.h"
#include "panels/help_panel.h"
#include "panels/makers_page.h"
#include "panels/palette.h"
#include "pointer.h"
#include "tray/tray_icon.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// What the bar's zones leave behind is described as names: the shown side windows (and
// "eyes") in the order Form2 Form3 Form4 Form5 eyes, and the shown highlights Image3..Image7.
class TitleZonesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void movementTable_data();
    void movementTable();
    void clickTable_data();
    void clickTable();
    void pointerPaths_data();
    void pointerPaths();
    void walkingAlongTitlesLightsOneAtATime_data();
    void walkingAlongTitlesLightsOneAtATime();
    void helpHighlightTakesOverItsTitle();
    void editHintComesBeforeLauncher();
    void logoOpensAboutBox();
    void aboutBoxDrawsItsTitleWhereNothingElseDoes();
    void faceEndsProgram();
    void viewTitleLeavesMenuCheckAlone();

private:
    Form1& bar() { return m_program->form1(); }
    QList<std::pair<QString, QWidget*>> windows();
    QList<std::pair<QString, QWidget*>> highlights();
    QWidget* control(const QString& name);
    void setUp(const QString& names);
    QString shownWindows();
    QString shownHighlights();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeShell> m_shell;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<ModalWatcher> m_watcher;
    bool m_ended = false;
};

void TitleZonesTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_shell = std::make_unique<FakeShell>();
    m_program = std::make_unique<Program>(*m_shell, m_dir->path());
    // Has to exist before the first click, as some zones open a modal box that would otherwise
    // hold up the test.
    m_watcher = std::make_unique<ModalWatcher>();
    m_ended = false;
    // The handler only notes the end, so the program's windows can still be looked at afterwards.
    m_program->setEndHandler([this] { m_ended = true; });
    m_program->start();
    QVERIFY(QTest::qWaitForWindowExposed(&bar()));
    // Each case starts with the pointer resting on the left artwork, away from the titles,
    // so a move onto the case's point is always a move.
    pointer::moveTo(&bar(), {400, 10});
}

void TitleZonesTest::cleanup() {
    // The watcher goes first and the shell last, after the program that was given a reference to
    // it.
    m_watcher.reset();
    m_program.reset();
    m_shell.reset();
}

// The order here is the order of the names in shownWindows(), which the tables spell out. The list
// is built anew on each call, as the program is replaced for every row.
QList<std::pair<QString, QWidget*>> TitleZonesTest::windows() {
    return {{"Form2", &m_program->form2()},
            {"Form3", &m_program->form3()},
            {"Form4", &m_program->form4()},
            {"Form5", &m_program->form5()}};
}

// Image3 to Image7 belong to ヘルプ, 特別, 表示, 編集 and ファイル in that order, so the numbers run against
// the order of the titles on the bar.
QList<std::pair<QString, QWidget*>> TitleZonesTest::highlights() {
    Form1& b = bar();
    return {{"Image3", b.Image3},
            {"Image4", b.Image4},
            {"Image5", b.Image5},
            {"Image6", b.Image6},
            {"Image7", b.Image7}};
}

// A name missing from this table gives a null pointer, so every control named in the data tables
// needs an entry here.
QWidget* TitleZonesTest::control(const QString& name) {
    Form1& b = bar();
    const QHash<QString, QWidget*> zones{
        {"Label9", b.Label9}, {"Image7", b.Image7}, {"Label8", b.Label8}, {"Image6", b.Image6},
        {"Label7", b.Label7}, {"Image5", b.Image5}, {"Label6", b.Label6}, {"Image4", b.Image4},
        {"Image3", b.Image3}, {"Label4", b.Label4}, {"Label2", b.Label2}, {"Label1", b.Label1},
        {"Label5", b.Label5}, {"Label3", b.Label3}, {"Image1", b.Image1}, {"Image2", b.Image2}};
    return zones.value(name);
}

// "all" stands for every side window and every highlight.
void TitleZonesTest::setUp(const QString& names) {
    // An empty string gives an empty list, so a row with "" starts from the state that start()
    // left.
    QStringList list = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (list.removeAll(QStringLiteral("all")))
        list << "Form2"
             << "Form3"
             << "Form4"
             << "Form5"
             << "Image3"
             << "Image4"
             << "Image5"
             << "Image6"
             << "Image7";
    for (const QString& name : list) {
        // A toggle, not a setter: it shows the eyes only because a new program starts without
        // them.
        if (name == QLatin1String("eyes")) {
            bar().toggleEyes();
            continue;
        }
        // Shows the widgets directly, past the bar's own handlers, so a row can start from any mix
        // of windows and highlights. A name in neither list is passed over.
        for (const auto& [n, w] : windows() + highlights()) {
            if (n == name)
                w->show();
        }
    }
}

QString TitleZonesTest::shownWindows() {
    QStringList shown;
    // Names come out in list order, not in the order of showing: a start of "Form5 Form3" is
    // reported as "Form3 Form5".
    for (const auto& [name, w] : windows()) {
        if (w->isVisible())
            shown << name;
    }
    if (bar().eyesShown())
        shown << QStringLiteral("eyes");
    return shown.join(QLatin1Char(' '));
}

QString TitleZonesTest::shownHighlights() {
    QStringList shown;
    for (const auto& [name, w] : highlights()) {
        if (w->isVisible())
            shown << name;
    }
    return shown.join(QLatin1Char(' '));
}

// A title lights its own highlight and puts out the others, except that 表示 leaves ヘルプ's alone. The
// logo and the left artwork put out all of them and close Form5, while the clock, face, pencil and
// the two strips change nothing. Starting from "all" shows what a move takes away as well as what
// it keeps.
void TitleZonesTest::movementTable_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("windowsAfter");
    QTest::addColumn<QString>("highlightsAfter");
    const QString every = QStringLiteral("Form2 Form3 Form4 Form5");
    QTest::newRow("ファイル") << "Label9"
                              << "all" << every << "Image7";
    QTest::newRow("編集") << "Label8"
                          << "all" << every << "Image6";
    QTest::newRow("表示 keeps ヘルプ's") << "Label7"
                                         << "all" << every << "Image3 Image5";
    // With Image3 off at the start it stays off: the title leaves that highlight as it is and does
    // not light it.
    QTest::newRow("表示 alone") << "Label7"
                                << "Image7"
                                << ""
                                << "Image5";
    QTest::newRow("特別") << "Label6"
                          << "all" << every << "Image4";
    QTest::newRow("ヘルプ, uncovered strip") << "Label4"
                                             << "all" << every << "Image3";
    QTest::newRow("ヘルプ highlight") << "Image3"
                                      << "Image3 Image4 Image7 Form5"
                                      << "Form5"
                                      << "Image3 Image4 Image7";
    QTest::newRow("logo") << "Label3"
                          << "all"
                          << "Form2 Form3 Form4"
                          << "";
    QTest::newRow("left artwork") << "Image1"
                                  << "all"
                                  << "Form2 Form3 Form4"
                                  << "";
    QTest::newRow("right artwork") << "Image2"
                                   << "all" << every << "";
    QTest::newRow("clock") << "Label1"
                           << "all" << every << "Image3 Image4 Image5 Image6 Image7";
    QTest::newRow("face") << "Label2"
                          << "all" << every << "Image3 Image4 Image5 Image6 Image7";
    QTest::newRow("pencil, balloon") << "Label5"
                                     << "all" << every << "Image3 Image4 Image5 Image6 Image7";
    QTest::newRow("特別's strip") << "Image4"
                                  << "all" << every << "Image3 Image4 Image5 Image6 Image7";
    QTest::newRow("ファイル's strip") << "Image7"
                                      << "all" << every << "Image3 Image4 Image5 Image6 Image7";
}

void TitleZonesTest::movementTable() {
    QFETCH(QString, control);
    QFETCH(QString, start);
    QFETCH(QString, windowsAfter);
    QFETCH(QString, highlightsAfter);
    setUp(start);
    QWidget* zone = this->control(control);
    // Taken after setUp(), because highlights that are showing cover part of the titles and change
    // which pixels a zone still owns.
    const QPoint p = pointer::ownedPoint(zone);
    QCOMPARE(bar().childAt(p), zone);
    pointer::moveTo(&bar(), p);
    QCOMPARE(shownWindows(), windowsAfter);
    QCOMPARE(shownHighlights(), highlightsAfter);
}

// The pointer reaches each zone at a point only that zone owns, so the zone's own movement
// (shown in the movement table) comes first; only the windows are compared here.
void TitleZonesTest::clickTable_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("windowsAfter");
    QTest::newRow("ファイル opens") << "Label9"
                                    << ""
                                    << "Form5";
    QTest::newRow("ファイル closes") << "Label9"
                                     << "Form5 Form2"
                                     << "Form2";
    // The title toggles the launcher, but its strip closes it and opens the maker's page.
    QTest::newRow("ファイル's strip") << "Image7"
                                      << "Image7 Form5"
                                      << "Form4";
    QTest::newRow("編集") << "Label8"
                          << ""
                          << "Form5";
    QTest::newRow("編集, launcher open") << "Label8"
                                         << "Form5 Form3"
                                         << "Form3 Form5";
    QTest::newRow("表示 shows eyes") << "Label7"
                                     << "Form2 Form4 Form5"
                                     << "Form4 eyes";
    QTest::newRow("表示 hides eyes") << "Label7"
                                     << "eyes Form3"
                                     << "Form3";
    QTest::newRow("特別") << "Label6"
                          << "Form2 Form5"
                          << "Form4";
    // The strip shuts the launcher only, whereas the title above also closes help and opens the
    // maker's page.
    QTest::newRow("特別's strip") << "Image4"
                                  << "Image4 Form2 Form5"
                                  << "Form2";
    QTest::newRow("ヘルプ highlight") << "Image3"
                                      << "Image3 Form4"
                                      << "Form2 Form5";
    QTest::newRow("ヘルプ highlight, open") << "Image3"
                                            << "Image3 Form2 Form5"
                                            << "Form2 Form5";
    // The move lights Image3, yet the click lands on the strip the highlight leaves free, so it
    // opens the palette and not the help.
    QTest::newRow("ヘルプ, uncovered strip") << "Label4"
                                             << "Form5"
                                             << "Form3";
    QTest::newRow("ヘルプ, palette open") << "Label4"
                                          << "Form3"
                                          << "Form3";
    QTest::newRow("clock") << "Label1"
                           << "Form2 Form5"
                           << "Form2";
    QTest::newRow("pencil, balloon open") << "Label5"
                                          << "Form5"
                                          << "Form3";
    QTest::newRow("pencil, balloon close") << "Label5"
                                           << "Form3 Form4"
                                           << "Form4";
    QTest::newRow("left artwork") << "Image1"
                                  << "Form3 Form5"
                                  << "Form3";
    // Moving here keeps the launcher open, as the movement table shows, so it is the click that
    // closes it; on the left artwork the move is enough.
    QTest::newRow("right artwork") << "Image2"
                                   << "Form2 Form5"
                                   << "Form2";
}

void TitleZonesTest::clickTable() {
    QFETCH(QString, control);
    QFETCH(QString, start);
    QFETCH(QString, windowsAfter);
    setUp(start);
    QWidget* zone = this->control(control);
    const QPoint p = pointer::ownedPoint(zone);
    QCOMPARE(bar().childAt(p), zone);
    pointer::clickAt(&bar(), p);
    QCOMPARE(shownWindows(), windowsAfter);
    QVERIFY(!m_ended);
}

// Paths start on "ファイル" with the launcher opened from there.
void TitleZonesTest::pointerPaths_data() {
    QTest::addColumn<QList<QPoint>>("path");
    QTest::addColumn<bool>("launcherAfter");
    QTest::addColumn<QString>("highlightsAfter");
    QTest::newRow("straight down into the launcher")
        << QList<QPoint>{{60, 12}, {60, 16}, {60, 17}, {60, 19}, {60, 20}} << true << "Image7";
    // Touching the gap closes the launcher and puts out the light, and the path stops before 編集
    // could light up.
    QTest::newRow("across the gap to 編集") << QList<QPoint>{{89, 8}, {92, 8}} << false << "";
    QTest::newRow("across the gap to 表示") << QList<QPoint>{{110, 8}, {131, 8}} << false << "";
    QTest::newRow("down beside the strip") << QList<QPoint>{{40, 8}, {40, 19}} << false << "";
    // The path jumps from ファイル straight onto 特別, so it touches no gap and the launcher stays;
    // going down the strip keeps 特別 lit.
    QTest::newRow("over 特別 and down its strip")
        << QList<QPoint>{{185, 8}, {185, 18}, {185, 20}} << true << "Image4";
    QTest::newRow("onto the logo") << QList<QPoint>{{30, 8}} << false << "";
    QTest::newRow("onto the right artwork") << QList<QPoint>{{600, 8}} << true << "";
    // The clock, pencil and face ignore movement, so the light of ファイル stays on although the
    // pointer has left it.
    QTest::newRow("onto the clock") << QList<QPoint>{{700, 8}} << true << "Image7";
    QTest::newRow("onto the pencil") << QList<QPoint>{{745, 8}} << true << "Image7";
    QTest::newRow("onto the face") << QList<QPoint>{{780, 8}} << true << "Image7";
}

void TitleZonesTest::pointerPaths() {
    QFETCH(QList<QPoint>, path);
    QFETCH(bool, launcherAfter);
    QFETCH(QString, highlightsAfter);
    pointer::clickAt(&bar(), {60, 8});
    // Without this, the rows that expect a closed launcher would also pass if the click had never
    // opened it.
    QVERIFY(m_program->form5().isVisible());
    pointer::moveAlong(&bar(), path);
    QCOMPARE(m_program->form5().isVisible(), launcherAfter);
    QCOMPARE(shownHighlights(), highlightsAfter);
}

void TitleZonesTest::walkingAlongTitlesLightsOneAtATime_data() {
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("rightwards");
    // 0, 8 and 16 run through the titles; 18 and 20 lie below them, level with the strips.
    for (int y : {0, 8, 16, 18, 20}) {
        QTest::addRow("y %d rightwards", y) << y << true;
        QTest::addRow("y %d leftwards", y) << y << false;
    }
}

void TitleZonesTest::walkingAlongTitlesLightsOneAtATime() {
    QFETCH(int, y);
    QFETCH(bool, rightwards);
    QStringList seen;
    for (int i = 0; i <= 240; ++i) {
        // One pixel at a time from 10 to 250 or back, so gaps and edges between titles are visited
        // too.
        const int x = rightwards ? 10 + i : 250 - i;
        pointer::moveTo(&bar(), {x, y});
        const QString lit = shownHighlights();
        // Names are joined by a space, so one in the string means two highlights at once.
        QVERIFY2(!lit.contains(QLatin1Char(' ')),
                 qPrintable(QStringLiteral("%1 at x %2").arg(lit).arg(x)));
        if (!lit.isEmpty() && !seen.contains(lit))
            seen << lit;
    }
    // Along the titles' own rows every title lights up on the way.
    if (y < 17)
        QCOMPARE(seen.size(), 5);
}

void TitleZonesTest::helpHighlightTakesOverItsTitle() {
    const QPoint title(225, 8);
    // Before the move the label is on top here; the move shows Image3, which then covers the same
    // pixel.
    QCOMPARE(bar().childAt(title), bar().Label4);
    pointer::moveTo(&bar(), title);
    QCOMPARE(shownHighlights(), QStringLiteral("Image3"));
    QCOMPARE(bar().childAt(title), bar().Image3);
    // So a click on the title is the highlight's: help and launcher, not the palette.
    m_program->form4().show();
    pointer::clickAt(&bar(), title);
    QCOMPARE(shownWindows(), QStringLiteral("Form2 Form5"));
}

void TitleZonesTest::editHintComesBeforeLauncher() {
    // Starts as true so that the test fails if the probe never meets a modal box.
    bool launcherDuringHint = true;
    QTimer probe;
    // A zero interval fires whenever the event loop is idle, the box's own loop included, so the
    // probe runs while clickAt() below is still waiting.
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (QApplication::activeModalWidget()) {
            launcherDuringHint = m_program->form5().isVisible();
            probe.stop();
        }
    });
    probe.start();
    pointer::clickAt(&bar(), pointer::ownedPoint(bar().Label8));
    QCOMPARE(m_watcher->boxes.size(), 1);
    const ModalWatcher::Box& box = m_watcher->boxes.constFirst();
    QCOMPARE(box.title, QStringLiteral("Tenmado"));
    QCOMPARE(box.text, QStringLiteral("一覧上で右クリックすると\nプログラムの登録が出来ます。"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QVERIFY(!launcherDuringHint);
    QVERIFY(m_program->form5().isVisible());
}

void TitleZonesTest::logoOpensAboutBox() {
    pointer::clickAt(&bar(), pointer::ownedPoint(bar().Label3));
    QCOMPARE(m_watcher->boxes.size(), 1);
    const ModalWatcher::Box& box = m_watcher->boxes.constFirst();
    QCOMPARE(box.icon, QMessageBox::Information);
    // A credit line of its own, not the product name every other box carries.
    QVERIFY(box.title.startsWith(QLatin1String("Tenmado")));
    QVERIFY(box.title != QLatin1String("Tenmado"));
    QVERIFY(!box.text.isEmpty());
    QCOMPARE(shownWindows(), QString());
}

// On a layer surface no window manager draws a title bar: the box draws its title itself,
// whole, in a strip along its top.
void TitleZonesTest::aboutBoxDrawsItsTitleWhereNothingElseDoes() {
    drawTitlesInBoxes(true);
    QImage shot;
    QString title;
    int titleWidth = 0;
    // The box is measured and grabbed in here, since it is gone by the time the click returns; the
    // callback also closes it with accept().
    m_watcher->onBox = [&](QMessageBox* box) {
        title = box->windowTitle();
        QFont bold = box->font();
        bold.setBold(true);
        titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        shot = box->grab().toImage();
        box->accept();
    };
    pointer::clickAt(&bar(), pointer::ownedPoint(bar().Label3));
    // Switched off before the first check: a failed check returns at once and would leave the
    // setting on for the tests that follow.
    drawTitlesInBoxes(false);
    QVERIFY(!shot.isNull());
    QVERIFY(title != QLatin1String("Tenmado"));
    const QColor strip = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // One pixel in from each side: strip colour at both ends shows that it spans the whole box.
    QCOMPARE(QColor(shot.pixel(1, 1)), strip);
    QCOMPARE(QColor(shot.pixel(shot.width() - 2, 1)), strip);
    QVERIFY2(shot.width() >= titleWidth, qPrintable(QString::number(shot.width())));
    // The title's glyphs are drawn in the strip, across most of the title's width.
    int inked = 0;
    const int middle = shot.height() > 12 ? 9 : 1;
    for (int x = 0; x < shot.width(); ++x)
        inked += QColor(shot.pixel(x, middle)) != strip;
    QVERIFY2(inked > 0, "no title drawn in the strip");
}

void TitleZonesTest::faceEndsProgram() {
    QVERIFY(m_program->form7().trayIcon().isShown());
    pointer::clickAt(&bar(), pointer::ownedPoint(bar().Label2));
    QVERIFY(m_ended);
    QVERIFY(!m_program->form7().trayIcon().isShown());
}

void TitleZonesTest::viewTitleLeavesMenuCheckAlone() {
    QAction* eyes = m_program->form7().TaskEYE();
    const QPoint view = pointer::ownedPoint(bar().Label7);
    pointer::clickAt(&bar(), view);
    QVERIFY(bar().eyesShown());
    QVERIFY(!eyes->isChecked());
    // The eyes are on from the title and the mark is off. This trigger hides the eyes, the next
    // shows them and sets the mark, and the last click on the title hides them with the mark still
    // on.
    eyes->trigger();
    QVERIFY(!bar().eyesShown());
    eyes->trigger();
    QVERIFY(eyes->isChecked());
    pointer::clickAt(&bar(), view);
    QVERIFY(!bar().eyesShown());
    QVERIFY(eyes->isChecked());
}

QTEST_MAIN(TitleZonesTest)
#include "test_title_zones.moc"
