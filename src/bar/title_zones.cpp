#include "bar/bar_window.h"

#include "commands/commands.h"
#include "forms/dialogs.h"

namespace {

// Our own credit line for the logo's about box.
const QString aboutTitle = QStringLiteral("Tenmado Ver1.5 — 天窓");
const QString aboutPrompt = QStringLiteral("画面の上の小さなメニューバーです。");

const QString editHint = QStringLiteral("一覧上で右クリックすると") + QLatin1Char('\r') +
                         QStringLiteral("プログラムの登録が出来ます。");

template <class F> void whenMoved(Control* control, QObject* context, F effect) {
    QObject::connect(control, &Control::mouseMoved, context,
                     [effect](int, int, int, int) { effect(); });
}

template <class F> void whenClicked(Control* control, QObject* context, F command) {
    QObject::connect(control, &Control::clicked, context, command);
}

} // namespace

void Form1::connectZones() {
    connectMoves();
    connectClicks();
}

// Only the zone under the pointer lights its title. The highlights of "編集" and "表示" lie
// under their zones and never see the pointer; those of "ファイル" and "特別" own a strip
// below their zones that leaves everything as it is, so the pointer can go down into the
// launcher without closing it. "表示" leaves the "ヘルプ" highlight alone.
void Form1::connectMoves() {
    whenMoved(Label9, this, [this] { showHighlight(Image7, {Image3, Image4, Image5, Image6}); });
    whenMoved(Label8, this, [this] { showHighlight(Image6, {Image3, Image4, Image5, Image7}); });
    whenMoved(Label7, this, [this] { showHighlight(Image5, {Image4, Image6, Image7}); });
    whenMoved(Label6, this, [this] { showHighlight(Image4, {Image3, Image5, Image6, Image7}); });
    whenMoved(Label4, this, [this] { showHighlight(Image3, {Image4, Image5, Image6, Image7}); });
    whenMoved(Image3, this, [this] { Image3->show(); });
    const auto leaveTitles = [this] {
        hideHighlights({Image3, Image4, Image5, Image6, Image7});
        m_commands.hideLauncher();
    };
    whenMoved(Label3, this, leaveTitles);
    whenMoved(Image1, this, leaveTitles);
    // The right artwork is far from the launcher, which may stay open.
    whenMoved(Image2, this, [this] { hideHighlights({Image3, Image4, Image5, Image6, Image7}); });
}

void Form1::connectClicks() {
    Commands& c = m_commands;
    const auto hideLauncher = [&c] { c.hideLauncher(); };
    whenClicked(Label9, this, [&c] { c.toggleLauncher(); });
    whenClicked(Image7, this, [&c] { c.showMakersPageKeepingHelp(); });
    whenClicked(Label8, this, [this] {
        messageBox(this, editHint, msgbox::information, QStringLiteral("Tenmado"));
        m_commands.showLauncher();
    });
    // The resident menu's check mark for the eyes is its own and stays as it is.
    whenClicked(Label7, this, [&c] { c.toggleEyes(); });
    whenClicked(Label6, this, [&c] { c.showMakersPage(); });
    whenClicked(Image4, this, hideLauncher);
    whenClicked(Image3, this, [&c] { c.showHelpWithLauncher(); });
    whenClicked(Label4, this, [&c] { c.showPalette(); });
    whenClicked(Label1, this, hideLauncher);
    whenClicked(Label5, this, [&c] { c.togglePalette(); });
    whenClicked(Label2, this, [&c] { c.TrayEnd(); });
    whenClicked(Label3, this,
                [this] { messageBox(this, aboutPrompt, msgbox::information, aboutTitle); });
    whenClicked(Image1, this, hideLauncher);
    whenClicked(Image2, this, hideLauncher);
}

void Form1::showHighlight(Image* shown, std::initializer_list<Image*> hidden) {
    shown->show();
    hideHighlights(hidden);
}

void Form1::hideHighlights(std::initializer_list<Image*> which) {
    for (Image* image : which)
        image->hide();
}
