#include "bar/bar_window.h"

#include "commands/commands.h"
#include "forms/dialogs.h"
#include "product/product.h"
#include "title_zones.h"

namespace {

// Our own credit line for the logo's about box.
const QString aboutTitle =
    product::name() + QStringLiteral(" Ver") + product::version() + QStringLiteral(" — 天窓");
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
// launcher without closing it.
void Form1::connectMoves() {
    for (const Lighting& row : lighting) {
        auto* control = findChild<Control*>(QLatin1String(row.control));
        whenMoved(control, this, [this, &row] { light(row); });
    }
}

void Form1::connectClicks() {
    Commands& c = m_commands;
    const auto hideLauncher = [&c] { c.hideLauncher(); };
    whenClicked(Label9, this, [&c] { c.toggleLauncher(); });
    whenClicked(Image7, this, [&c] { c.showMakersPageKeepingHelp(); });
    whenClicked(Label8, this, [this] {
        messageBox(this, {.prompt = editHint, .title = product::name()});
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
                [this] { messageBox(this, {.prompt = aboutPrompt, .title = aboutTitle}); });
    whenClicked(Image1, this, hideLauncher);
    whenClicked(Image2, this, hideLauncher);
}

void Form1::light(const Lighting& row) {
    const std::array<Image*, 5> highlights{Image3, Image4, Image5, Image6, Image7};
    for (std::size_t i = 0; i < highlights.size(); ++i) {
        const unsigned bit = 1u << i;
        if (row.shows & bit)
            highlights[i]->show();
        if (row.hides & bit)
            highlights[i]->hide();
    }
    if (row.hidesLauncher)
        m_commands.hideLauncher();
}
