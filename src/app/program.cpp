#include "app/program.h"

#include "bar/bar_window.h"
#include "core/resident_window.h"
#include "desktop/shell.h"
#include "forms/heap.h"
#include "forms/screen.h"
#include "forms/twips.h"
#include "launcher/entry_store.h"
#include "launcher/launcher_panel.h"
#include "launcher/registration_dialog.h"
#include "panels/help_panel.h"
#include "panels/makers_page.h"
#include "panels/palette.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

constexpr int residentAtLatestMs = 1000;
// Long enough for a busy window manager to have taken in a change of screen.
constexpr int followAgainMs = 600;

template <class F, class... Services> F& lazy(std::unique_ptr<F>& slot, Services&... services) {
    if (!slot)
        slot = std::make_unique<F>(services...);
    return *slot;
}

// Hiding a window that was never made has nothing to do, and must not make it.
template <class F> void hideIfMade(const std::unique_ptr<F>& slot) {
    if (slot)
        slot->hide();
}

} // namespace

Program::Program(Shell& shell, const QString& programFolder)
    : m_shell(shell), m_entries(std::make_unique<EntryStore>(EntryStore::beside(programFolder))),
      m_end([] { QCoreApplication::exit(0); }) {
    // The toolkit places the windows and their message boxes in the work area the desktop tells.
    screen::setWorkAreaSource([&shell] { return shell.workArea(); });
}

// The forms go first: their destructors may still reach the entry store.
Program::~Program() {
    screen::setWorkAreaSource({});
    m_shell.watchScreens({});
    m_form6.reset();
    m_form5.reset();
    m_form4.reset();
    m_form3.reset();
    m_form2.reset();
    m_form1.reset();
    m_form7.reset();
}

Form1& Program::form1() {
    return lazy(m_form1, static_cast<Commands&>(*this), m_shell);
}
Form2& Program::form2() {
    return hangFromBar(lazy(m_form2));
}
Form3& Program::form3() {
    return lazy(m_form3);
}
Form4& Program::form4() {
    return lazy(m_form4, m_shell);
}
Form5& Program::form5() {
    return hangFromBar(lazy(m_form5, static_cast<Commands&>(*this), m_shell, *m_entries));
}

// Another panel may hold the top of the screen and push the bar down: what hangs from the bar
// keeps its distance from the bar's real bottom edge. A shown window stays where it is unless
// the screen under it changed.
template <class F> F& Program::hangFromBar(F& window, Placing placing) {
    const int drop = m_form1 ? m_form1->topTwips() : 0;
    if (placing == Placing::evenIfShown || !window.isVisible())
        window.moveTwips(F::designLeft, F::designTop + drop);
    return window;
}
Form6& Program::form6() {
    return lazy(m_form6, static_cast<Commands&>(*this), m_shell, *m_entries,
                std::as_const(SelIndex));
}
Form7& Program::form7() {
    return lazy(m_form7, static_cast<Commands&>(*this), TrayHwnd);
}

// Everything follows the screen: the bar spans it again, what hangs from the bar hangs from it
// again, and the windows with a place of their own on the screen go there again, shown or not.
void Program::followScreen() {
    // The window manager takes in the same change, and may move what was just placed after
    // it was placed (i3 keeps its floating windows where it thinks they belong on the new
    // output); placed once more when things have settled, everything ends where it belongs.
    if (!m_followAgain) {
        m_followAgain = new QTimer(this);
        m_followAgain->setSingleShot(true);
        m_followAgain->setInterval(followAgainMs);
        connect(m_followAgain, &QTimer::timeout, this, &Program::placeForScreen);
    }
    m_followAgain->start();
    placeForScreen();
}

void Program::placeForScreen() {
    // While every monitor is off, the toolkit's stand-in screen has no size: a bar as wide as
    // that is hidden, and stays hidden when a monitor comes back. All stays as it was for the
    // last one until the next.
    if (screen::geometry().isEmpty())
        return;
    if (m_form1)
        m_form1->followScreen();
    if (m_form5)
        hangFromBar(*m_form5, Placing::evenIfShown);
    if (m_form2)
        hangFromBar(*m_form2, Placing::evenIfShown);
    for (Form* window : std::initializer_list<Form*>{m_form3.get(), m_form4.get(), m_form6.get()}) {
        if (window)
            window->placeOnScreen();
    }
}

// The bar is what the user waits for, so it goes to the X server before anything else is
// made. The resident window and its tray icon follow once the bar is painted: their requests,
// and the tray's embedding of the icon, would otherwise queue at the X server with the window
// manager's work of putting the bar in place. So does the start's own command: a launcher asked
// for on the command line comes after the bar, as the user's click would. A bar that is never
// painted (covered, or on a desktop that shows no docks) holds them back a second at most.
void Program::start(StartCommand first) {
    m_firstCommand = first;
    showBar();
    m_shell.flush();
    m_shell.watchScreens([this] { followScreen(); });
    connect(&form1(), &Form::firstPainted, this, &Program::settle,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(residentAtLatestMs, this, &Program::settle);
}

void Program::settle() {
    if (std::exchange(m_settled, true))
        return;
    form7().loadOnce();
    carryOut(std::exchange(m_firstCommand, StartCommand::none));
    // After what the start itself asked for, as soon as the bar is on the screen: a hand can
    // reach the launcher a few tenths of a second later.
    QTimer::singleShot(0, this, &Program::warmUpLauncher);
}

// The first showing of the launcher would make the panel, look up its icons (on a new machine,
// or after its entries or the icon theme changed, that loads the desktop's application index,
// the content-type database and the icon theme: several frames' worth) and lay out its titles
// in fonts not used yet. Done once as soon as the bar is on the screen, all of that is off the
// first showing, which still reads the file afresh and looks again at any entry or icon file
// that changed. What it costs is what the panel keeps for its showings.
void Program::warmUpLauncher() {
    form5().prepare();
    // The look-ups free far more than the program keeps for the rest of its life.
    heap::giveBackFreed();
}

void Program::carryOut(StartCommand command) {
    if (command == StartCommand::none)
        return;
    Form7& resident = form7();
    // Each command the running program takes is one item of the resident menu, chosen as the
    // keyboard would; the menu itself is the one that is opened instead.
    using Item = QAction* (Form7::*)() const;
    static constexpr std::pair<StartCommand, Item> items[] = {
        {StartCommand::launcher, &Form7::Task_R},     {StartCommand::eyes, &Form7::TaskEYE},
        {StartCommand::helpPanel, &Form7::Task_HELP}, {StartCommand::front, &Form7::Task_MAE},
        {StartCommand::normal, &Form7::Task_NOM},     {StartCommand::quit, &Form7::Task_END},
    };
    if (command == StartCommand::menu) {
        resident.popupForKeyboard();
        return;
    }
    for (const auto& [which, item] : items) {
        if (which == command)
            resident.chooseByKeyboard((resident.*item)());
    }
}

void Program::showBar() {
    // The program's start shows the bar before Form7's Load asks for it; showing it again
    // would only raise it.
    if (m_form1 && m_form1->isVisible())
        return;
    form1().show();
}

void Program::toggleLauncher() {
    form5().toggle();
}

void Program::focusLauncher() {
    if (m_form5 && m_form5->isVisible())
        m_form5->takeKeyboard();
}

void Program::showLauncher() {
    form5().show();
}

void Program::hideLauncher() {
    hideIfMade(m_form5);
}

void Program::entryChanged(int slot) {
    Form5& panel = form5();
    if (panel.isVisible())
        panel.showEntry(slot);
    else
        panel.show();
}

void Program::clearLauncherMarks() {
    if (m_form5)
        m_form5->clearMarks();
}

void Program::openRegistration(int slot) {
    hideIfMade(m_form6);
    SelIndex = slot;
    form6().show();
}

bool Program::isRegistrationShown() const {
    return m_form6 && m_form6->isVisible();
}

void Program::showHelpWithLauncher() {
    form2().show();
    form5().show();
    hideIfMade(m_form4);
}

void Program::showMakersPage() {
    form4().show();
    hideIfMade(m_form2);
    hideLauncher();
}

void Program::showMakersPageKeepingHelp() {
    form4().show();
    hideLauncher();
}

void Program::showPalette() {
    hideLauncher();
    form3().show();
}

void Program::togglePalette() {
    hideLauncher();
    form3().toggle();
}

void Program::toggleEyes() {
    form1().toggleEyes();
    hideIfMade(m_form2);
    hideLauncher();
}

bool Program::eyesShown() const {
    return m_form1 && m_form1->eyesShown();
}

void Program::setBarTopmost(bool topmost) {
    Form1& bar = form1();
    // The bar keeps its place and size; only its z-order class changes.
    const auto px = [](int t) { return int(std::lrint(t / double(twips::perPixel))); };
    const QRect geometry(0, px(bar.topTwips()), px(bar.widthTwips()), px(bar.heightTwips()));
    m_shell.setWindowPos(&bar, topmost, geometry);
}

void Program::TrayEnd() {
    if (m_form7)
        m_form7->removeTrayIcon(TrayHwnd);
    m_end();
}
