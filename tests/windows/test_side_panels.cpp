/*
 * Checks where the help panel, the palette and the maker's page appear, what they paint and what
 * closes them. The windows exist as soon as the Program is built, so tests show or grab them
 * without starting the program, except where the bar has to be on the screen too. Expected places
 * are worked out with the twips and screen helpers, at 15 twips to a pixel. The work-area source
 * in screen is shared by the whole process: some tests replace it before showing a window, and
 * cleanup() clears it.
 */
#include "app/program.h"
#include "bar/bar_window.h"
#include "fake_shell.h"
#include "forms/colors.h"
#include "forms/screen.h"
#include "forms/twips.h"
#include "modal_watcher.h"
#include "panels/help_panel.h"
#include "panels/makers_page.h"
#include "panels/palette.h"
#include "pointer.h"

#include <QApplication>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

class SidePanelsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void helpPanelSitsBesideLauncher();
    void helpPanelRaisedBorder_data();
    void helpPanelRaisedBorder();
    void helpPanelLongTextWraps();
    void helpPanelCloseHidesIt_data();
    void helpPanelCloseHidesIt();
    void makersPageCentredOnceAtFirstShowing();
    void makersPageOk_data();
    void makersPageOk();
    void makersPageClosers_data();
    void makersPageClosers();
    void makersPageFocusOnOkAndNoKeyBound_data();
    void makersPageFocusOnOkAndNoKeyBound();
    void picturesFillTheirWindows_data();
    void picturesFillTheirWindows();
    void paletteFlushWithBottomRightCorner();
    void paletteHidesOnClickAnywhere_data();
    void paletteHidesOnClickAnywhere();
    void panelsKeepToTheWorkArea_data();
    void panelsKeepToTheWorkArea();
    void workAreaComesFromTheDesktop();
    void openPanelsFollowTheScreen();

private:
    Form2& help() { return m_program->form2(); }
    Form3& palette() { return m_program->form3(); }
    Form4& makersPage() { return m_program->form4(); }
    void showAndWait(QWidget& window);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeShell> m_shell;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<ModalWatcher> m_watcher;
};

void SidePanelsTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_shell = std::make_unique<FakeShell>();
    m_program = std::make_unique<Program>(*m_shell, m_dir->path());
    m_watcher = std::make_unique<ModalWatcher>();
}

void SidePanelsTest::cleanup() {
    // Cleared while the test's program is still there. openPanelsFollowTheScreen() installs a
    // source that refers to one of its locals, which is gone once that test returns.
    screen::setWorkAreaSource({});
    m_watcher.reset();
    m_program.reset();
    m_shell.reset();
}

// A failed check in here marks the test as failed but returns only from this helper, so the
// caller's next lines still run.
void SidePanelsTest::showAndWait(QWidget& window) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void SidePanelsTest::helpPanelSitsBesideLauncher() {
    QVERIFY(help().isHidden());
    // Left, top, width and height in twips: at 15 to a pixel this is (148, 21) and 177 x 313, so
    // the panel starts right below the 21-pixel bar.
    QCOMPARE(help().geometry(), twips::toPixels(2220, 315, 2655, 4695));
    QCOMPARE(help().windowTitle(), QStringLiteral("Form2"));
}

// Points on each of the eight lines, inside the panel, away from where lines cross.
void SidePanelsTest::helpPanelRaisedBorder_data() {
    // The panel is 177 x 313, which makes column 176 and row 312 the last ones. Black runs all
    // round; inside it, white at the top and left and dark grey at the right and bottom give the
    // raised look.
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QColor>("color");
    QTest::newRow("top, outer") << QPoint(88, 0) << colors::black;
    QTest::newRow("top, inner") << QPoint(88, 1) << colors::white;
    QTest::newRow("left, outer") << QPoint(0, 150) << colors::black;
    QTest::newRow("left, inner") << QPoint(1, 150) << colors::white;
    QTest::newRow("right, outer") << QPoint(176, 150) << colors::black;
    QTest::newRow("right, inner") << QPoint(175, 150) << colors::darkGrey;
    QTest::newRow("bottom, outer") << QPoint(88, 312) << colors::black;
    QTest::newRow("bottom, inner") << QPoint(88, 311) << colors::darkGrey;
    QTest::newRow("background") << QPoint(88, 116) << colors::white;
}

void SidePanelsTest::helpPanelRaisedBorder() {
    QFETCH(QPoint, pixel);
    QFETCH(QColor, color);
    const QImage image = help().grab().toImage();
    QCOMPARE(image.size(), QSize(177, 313));
    QCOMPARE(image.pixelColor(pixel), color);
}

// The long Japanese lines have no spaces to break at; they still wrap within the label, and
// step 2, a line longer than its box holds at one line per em, is set a little tighter so its
// last words still show, without reaching into the label below.
void SidePanelsTest::helpPanelLongTextWraps() {
    const QImage image = help().grab().toImage();
    const Label* label = help().Label4;
    QVERIFY(label->caption().endsWith(QStringLiteral("押して入力して下さい。")));
    const int em = QFontInfo(label->font()).pixelSize();
    // Takes rows relative to the label's top, from top up to but not including bottom, and tells
    // whether any pixel there differs from the white background.
    const auto inked = [&](int top, int bottom) {
        for (int y = label->y() + top; y < label->y() + bottom; ++y)
            for (int x = label->x(); x < label->x() + label->width(); ++x)
                if (image.pixelColor(x, y) != colors::white)
                    return true;
        return false;
    };
    // The division drops the rows left over below the last full em. With an em of 12 and a height
    // of 65, the loop would cover rows 0 to 59 and the check after it rows 61 to 64.
    for (int line = 0; line < label->height() / em; ++line)
        QVERIFY2(inked(line * em, (line + 1) * em), qPrintable(QString::number(line)));
    // At one line per em the box would end on a blank strip below its fifth line.
    QVERIFY(inked(label->height() / em * em + 1, label->height()));
}

// The button lies above the labels, even on the row Label5 shares with it.
void SidePanelsTest::helpPanelCloseHidesIt_data() {
    QTest::addColumn<QPoint>("pixel");
    QTest::newRow("middle") << QPoint(88, 292);
    QTest::newRow("top row, over Label5") << QPoint(88, 280);
}

void SidePanelsTest::helpPanelCloseHidesIt() {
    QFETCH(QPoint, pixel);
    showAndWait(help());
    // Checked before the click, so that a button covered by a label shows up as such and not as a
    // panel that fails to close.
    QCOMPARE(help().childAt(pixel), help().Command1);
    QCOMPARE(help().Command1->text(), QStringLiteral("閉じる"));
    pointer::clickAt(&help(), pixel);
    QVERIFY(help().isHidden());
}

void SidePanelsTest::makersPageCentredOnceAtFirstShowing() {
    showAndWait(makersPage());
    // On an 800 x 600 screen the width is 12000 twips, so left is (12000 - 7170) / 2 = 2415, or
    // 161 pixels.
    const int left = (screen::widthTwips() - 7170) / 2;
    const int top = (screen::heightTwips() - 1875) / 2;
    QCOMPARE(makersPage().geometry(), twips::toPixels(left, top, 7170, 1875));
    // 300 and 450 twips are 20 and 30 pixels; a second centring at the next show() would undo this
    // move.
    makersPage().moveTwips(300, 450);
    makersPage().hide();
    makersPage().show();
    QCOMPARE(makersPage().pos(), QPoint(20, 30));
}

void SidePanelsTest::makersPageOk_data() {
    // The enum travels as an int and is cast back in the test. Only two of the failures bring up a
    // box; the page hides for every result.
    QTest::addColumn<int>("opened");
    QTest::addColumn<bool>("boxShown");
    QTest::newRow("opened") << int(Opened::started) << false;
    QTest::newRow("nothing can open it") << int(Opened::noAddressApplication) << true;
    QTest::newRow("nothing opens without the library") << int(Opened::noDesktopLibrary) << true;
    QTest::newRow("could not start") << int(Opened::couldNotStart) << false;
    QTest::newRow("not allowed") << int(Opened::notAllowed) << false;
}

void SidePanelsTest::makersPageOk() {
    QFETCH(int, opened);
    QFETCH(bool, boxShown);
    // Has to be set before the click, which asks the shell to open the address and acts on this
    // answer.
    m_shell->openResult = Opened(opened);
    showAndWait(makersPage());
    QTest::mouseClick(makersPage().Command1, Qt::LeftButton);
    QCOMPARE(m_shell->executed, QStringList{makersHomePage()});
    QCOMPARE(m_shell->folders, QStringList{Shell::workingFolder()});
    QCOMPARE(m_watcher->boxes.size(), boxShown ? 1 : 0);
    if (boxShown) {
        QCOMPARE(m_watcher->boxes[0].text, makersHomePage());
        QCOMPARE(m_watcher->boxes[0].title, QStringLiteral("Tenmado"));
        QCOMPARE(m_watcher->boxes[0].icon, QMessageBox::Information);
    }
    QVERIFY(makersPage().isHidden());
}

void SidePanelsTest::makersPageClosers_data() {
    QTest::addColumn<QString>("closer");
    QTest::newRow("Cancel") << "Command2";
    QTest::newRow("drawn close box") << "Label2";
    QTest::newRow("drawn right-hand boxes") << "Label1";
}

void SidePanelsTest::makersPageClosers() {
    QFETCH(QString, closer);
    showAndWait(makersPage());
    Form4& page = makersPage();
    // The cast on the first branch gives the conditional one type, as buttons and labels are
    // different classes.
    QWidget* control = closer == "Command2" ? static_cast<QWidget*>(page.Command2)
                       : closer == "Label2" ? page.Label2
                                            : page.Label1;
    const QPoint p = pointer::ownedPoint(control);
    QCOMPARE(page.childAt(p), control);
    pointer::clickAt(&page, p);
    QVERIFY(page.isHidden());
    QVERIFY(m_shell->executed.isEmpty());
}

void SidePanelsTest::makersPageFocusOnOkAndNoKeyBound_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void SidePanelsTest::makersPageFocusOnOkAndNoKeyBound() {
    QFETCH(int, key);
    showAndWait(makersPage());
    // Without an active window focusWidget() is null, so neither the comparison nor the key press
    // could work.
    QVERIFY(QTest::qWaitForWindowActive(&makersPage()));
    QCOMPARE(QApplication::focusWidget(), makersPage().Command1);
    // Sent to OK while it has the focus: a key bound to OK would make the shell open the address,
    // and one bound to Cancel would hide the page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(makersPage().isVisible());
    QVERIFY(m_shell->executed.isEmpty());
}

void SidePanelsTest::picturesFillTheirWindows_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("picture");
    QTest::newRow("palette") << "Form3"
                             << ":/art/form3.png";
    QTest::newRow("maker's page") << "Form4"
                                  << ":/art/form4.png";
}

// Away from the buttons, the window is its picture, pixel for pixel.
void SidePanelsTest::picturesFillTheirWindows() {
    QFETCH(QString, window);
    QFETCH(QString, picture);
    QWidget& form = window == "Form3" ? static_cast<QWidget&>(palette()) : makersPage();
    // Both images go to one pixel format, so that alpha or storage differences do not count.
    const QImage expected = QImage(picture).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!expected.isNull());
    const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The page is 478 pixels wide; its buttons lie to the right, so only the first 380 columns are
    // compared.
    const int width = window == "Form3" ? shown.width() : 380;
    QCOMPARE(shown.copy(0, 0, width, shown.height()), expected.copy(0, 0, width, shown.height()));
}

void SidePanelsTest::paletteFlushWithBottomRightCorner() {
    showAndWait(palette());
    QCOMPARE(palette().windowTitle(), QStringLiteral("IME"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(palette().geometry().bottomRight(), screen.bottomRight());
    QCOMPARE(palette().size(), twips::toPixels(0, 0, 1875, 675).size());
    palette().hide();
    palette().show();
    QCOMPARE(palette().geometry().bottomRight(), screen.bottomRight());
}

void SidePanelsTest::paletteHidesOnClickAnywhere_data() {
    QTest::addColumn<QPoint>("pixel");
    QTest::newRow("grip") << QPoint(2, 20);
    QTest::newRow("あ") << QPoint(20, 10);
    QTest::newRow("bottom-right") << QPoint(124, 44);
}

void SidePanelsTest::paletteHidesOnClickAnywhere() {
    QFETCH(QPoint, pixel);
    showAndWait(palette());
    pointer::clickAt(&palette(), pixel);
    QVERIFY(palette().isHidden());
}

// The work area as the desktop tells it, in pixels from the screen's corner.
void SidePanelsTest::panelsKeepToTheWorkArea_data() {
    QTest::addColumn<QRect>("area");
    // Where the palette and the page go: the work area, or, where they do not fit in it, the
    // whole screen (800 x 600 here).
    QTest::addColumn<bool>("paletteInArea");
    QTest::addColumn<bool>("pageInArea");
    QTest::newRow("bar above, panel below") << QRect(0, 21, 800, 539) << true << true;
    QTest::newRow("panel at the right") << QRect(0, 0, 760, 600) << true << true;
    QTest::newRow("narrower than the page") << QRect(40, 21, 420, 500) << true << false;
    // The 125 x 45 palette would fit in 300 x 100, yet it is expected on the whole screen: an area
    // this small is not followed at all.
    QTest::newRow("far too small to be panels'") << QRect(40, 21, 300, 100) << false << false;
    QTest::newRow("a pixel") << QRect(0, 21, 1, 1) << false << false;
    QTest::newRow("a pixel in the corner") << QRect(798, 574, 1, 1) << false << false;
}

void SidePanelsTest::panelsKeepToTheWorkArea() {
    QFETCH(QRect, area);
    QFETCH(bool, paletteInArea);
    QFETCH(bool, pageInArea);
    // Rows count from the screen's corner, while the source answers in desktop coordinates.
    const QRect desktop = area.translated(screen::origin());
    screen::setWorkAreaSource([desktop] { return desktop; });
    const QRect whole = screen::geometry();
    showAndWait(palette());
    QCOMPARE(palette().geometry().bottomRight(), (paletteInArea ? desktop : whole).bottomRight());
    showAndWait(makersPage());
    const QSize page = makersPage().size();
    const QRect around = pageInArea ? desktop : whole;
    // For the first row, with a page of 478 x 125: x is (800 - 478) / 2 = 161 and y is 21 + (539 -
    // 125) / 2 = 228.
    const QPoint centred = around.topLeft() + QPoint((around.width() - page.width()) / 2,
                                                     (around.height() - page.height()) / 2);
    QCOMPARE(makersPage().pos(), centred);
}

// The work area the desktop tells is the one the windows keep to.
void SidePanelsTest::workAreaComesFromTheDesktop() {
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    // Set after the Program was built and with no source installed by the test, so the program
    // itself must link screen to the shell and ask it when the palette is shown.
    m_shell->freeArea = whole.adjusted(0, 21, -40, -30);
    showAndWait(palette());
    QCOMPARE(palette().geometry().bottomRight(), m_shell->freeArea->bottomRight());
}

// A panel that comes at the bottom, and a bar pushed down by one at the top: what is open goes
// where it belongs on the screen as it is now.
void SidePanelsTest::openPanelsFollowTheScreen() {
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    QRect area = whole.adjusted(0, 21, 0, 0);
    // Captured by reference, so that assigning to area below changes what the source answers
    // without installing it again.
    screen::setWorkAreaSource([&area] { return area; });
    m_program->start();
    Form1& bar = m_program->form1();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    showAndWait(help());
    showAndWait(palette());
    showAndWait(makersPage());
    // Moved off centre, so the later check can pass only if the page is placed again.
    makersPage().move(makersPage().pos() + QPoint(30, 40));

    // The bar is pushed down by 27 and is 21 high, so the free area now starts at 27 + 21 = 48.
    area = whole.adjusted(0, 48, 0, -40);
    bar.move(bar.x(), whole.top() + 27);
    m_shell->changeScreen();
    QCOMPARE(palette().geometry().bottomRight(), area.bottomRight());
    QCOMPARE(makersPage().geometry().center().y(), area.center().y());
    // The panel moves with the bar: from y 21 to 21 + 27 = 48, its x unchanged at 148.
    QCOMPARE(help().pos(), twips::toPixels(QPoint(2220, 315)) + whole.topLeft() + QPoint(0, 27));
    QCOMPARE(bar.geometry(), QRect(whole.left(), whole.top() + 27, whole.width(), 21));
}

QTEST_MAIN(SidePanelsTest)
#include "test_side_panels.moc"
