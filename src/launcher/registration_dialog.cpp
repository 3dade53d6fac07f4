#include "launcher/registration_dialog.h"

#include "commands/commands.h"
#include "desktop/shell.h"
#include "forms/button.h"
#include "forms/colors.h"
#include "forms/fonts.h"
#include "forms/pictures.h"
#include "forms/twips.h"
#include "launcher/entry_store.h"
#include "product/product.h"

#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Impact is narrow by nature and the desktop's stand-ins for it are wider, so a caption is
// condensed until it fits the room it was laid out for instead of losing its last letter.
QFont fitted(QFont font, const QString& text, int room) {
    for (int stretch = 100; stretch > 50; stretch -= 2) {
        font.setStretch(stretch);
        if (QFontMetrics(font).boundingRect(text).right() < room)
            break;
    }
    return font;
}

} // namespace

Form6::Form6(Commands& commands, Shell& shell, EntryStore& entries, const int& SelIndex)
    : m_commands(commands), m_shell(shell), m_entries(entries), SelIndex(SelIndex) {
    setName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Form6"));
    setTwipsGeometry(1965, 4710, 7170, 1935);
    setBackColor(palette().button().color());
    setPicture(pictures::picture(QStringLiteral("form6_title")));
    createButtons();
    createTextBoxes();
    createLabels();
    CommonDialog1.setFilter(QStringLiteral("(*.*)|*.*"));
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
}

Form6::~Form6() = default;

void Form6::load() {
    placeOnScreen();
}

void Form6::placeOnScreen() {
    centreInWorkArea();
}

// Runs at every showing, so what was typed and not saved is dropped for what the file holds.
void Form6::activate() {
    m_shown = m_entries.ReadEntry(SelIndex);
    Text1->setText(m_shown.title);
    Label5->setVisible(Text1->text().isEmpty());
    Text2->setText(m_shown.path);
    Text1->setFocus();
}

void Form6::Command1_Click() {
    CommonDialog1.showOpen(this);
    if (!CommonDialog1.fileName().isEmpty())
        Text2->setText(m_shell.entryPathFor(CommonDialog1.fileName()));
}

void Form6::Command2_Click() {
    closeWithoutSaving();
}

// Title and path are saved in one write, so a failure never leaves a new title with the old
// path, or the reverse. A box left as it was shown leaves its value in the file as it is: what
// it shows may be only the start of a long value, or not all of the value's bytes. A failed save
// keeps the dialog, the mark and what was typed, so nothing is lost and the user can try again
// once the cause is gone.
void Form6::Command3_Click() {
    const Entry entry{Text1->text(), Text2->text(), Text1->text() == m_shown.title,
                      Text2->text() == m_shown.path};
    const EntryStore::SaveResult saved = m_entries.WriteEntry(SelIndex, entry);
    if (!saved) {
        messageBox(
            this,
            {.prompt = QStringLiteral("『%1』を保存できませんでした。\r保存先: %2\r理由: %3")
                           .arg(Text1->text(), QDir::toNativeSeparators(saved.path), saved.error),
             .style = msgbox::stop,
             .title = product::name()});
        return;
    }
    QString done = QStringLiteral("『") + Text1->text() + QStringLiteral("』を設定しました");
    if (saved.madeUsersCopy || !saved.brokenLink.isEmpty())
        done += QStringLiteral("\r一覧は次の場所に保存しました: ") +
                QDir::toNativeSeparators(saved.path);
    // The user who put the link there learns why the list it names did not change.
    if (!saved.brokenLink.isEmpty())
        done += QStringLiteral("\r理由: プログラムのフォルダーの一覧 %1 は、存在しないファイルへの"
                               "リンクです（リンクはそのままです）")
                    .arg(QDir::toNativeSeparators(saved.brokenLink));
    messageBox(this, {.prompt = done, .title = product::name()});
    m_commands.entryChanged(SelIndex);
    hide();
    m_commands.clearLauncherMarks();
}

void Form6::closeWithoutSaving() {
    m_commands.clearLauncherMarks();
    hide();
}

void Form6::createButtons() {
    const auto button = [this](const QString& caption, const QFont& font, int left, int top,
                               int width, void (Form6::*handler)()) {
        QPushButton* b = plainButton(this, caption, QRect(left, top, width, 375));
        b->setFont(font);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    const QFont impact = fonts::font(fonts::impact, 11.25);
    Command3 = button(QStringLiteral("OK"), impact, 3720, 1440, 2175, &Form6::Command3_Click);
    Command2 = button(QStringLiteral("Cancel"), impact, 1200, 1440, 2415, &Form6::Command2_Click);
    Command1 = button(QStringLiteral("参照"), fonts::font(fonts::pGothic, 11.25), 6000, 960, 615,
                      &Form6::Command1_Click);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1->setObjectName(QStringLiteral("Command1"));
}

void Form6::createTextBoxes() {
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(twips::toPixels(1200, 960, 4695, 375));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips::toPixels(1200, 480, 2535, 405));
    Text1->setFont(fonts::font(fonts::gothic, 15.75, true));
    QPalette white = Text1->palette();
    white.setColor(QPalette::Base, colors::white);
    Text1->setPalette(white);
    for (QLineEdit* text : {Text1, Text2})
        text->setMaxLength(int(EntryStore::shownLength));
}

// Windowless controls are created top first: each new one lies under those before it.
void Form6::createLabels() {
    Label5 = new Label(this);
    Label5->setTwipsGeometry(3840, 480, 3255, 375);
    Label5->setCaption(QStringLiteral("現在何も設定されていません"));
    Label5->setForeColor(colors::red);
    Label5->setLabelFont(fonts::font(fonts::gothic, 11.25, true));
    Label5->hide();
    Line4 = new Line(this, colors::black, 0, 1920, 7200, 1920);
    Line3 = new Line(this, colors::black, 7150, 330, 7150, 1920);
    Line2 = new Line(this, colors::white, 20, 350, 20, 1920);
    Line1 = new Line(this, colors::black, 0, 240, 0, 1920);
    const auto caption = [this](const QString& text, int left, int top, int width) {
        auto* label = new Label(this);
        label->setTwipsGeometry(left, top, width, 375);
        label->setCaption(text);
        // The text boxes start just inside the captions' right edge.
        const int room = qMin(label->width(), twips::toPixels(1200) - label->x());
        label->setLabelFont(fitted(fonts::font(fonts::impact, 14.25), text, room));
        return label;
    };
    Label4 = caption(QStringLiteral("FILE"), 600, 960, 495);
    Label3 = caption(QStringLiteral("TITEL"), 600, 480, 615);
    Label2 = new Label(this);
    Label2->setTwipsGeometry(6600, 0, 615, 375);
    Label2->setTransparent(true);
    Label1 = new Label(this);
    Label1->setTwipsGeometry(0, 0, 375, 255);
    Label1->setTransparent(true);
    connect(Label2, &Control::clicked, this, &Form6::closeWithoutSaving);
    connect(Label1, &Control::clicked, this, &Form6::closeWithoutSaving);
}
