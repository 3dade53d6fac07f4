#include "launcher/launcher_panel.h"

#include "commands/commands.h"
#include "desktop/shell.h"
#include "forms/colors.h"
#include "forms/dialogs.h"
#include "forms/fonts.h"
#include "forms/key_repeat.h"
#include "forms/mouse.h"
#include "launcher/entry_store.h"
#include "launcher_rows.h"
#include "product/product.h"
#include "wine/windows_root.h"

#include <QImage>
#include <QKeyEvent>
#include <QPointer>

#include <optional>
#include <utility>

namespace {

// The row a key that moves leads to from `pointed` (-1 for none); none for any other key. It
// rounds past either end, as in a menu: a panel shown again still frames the row last pointed
// at, often "Cancel", and Down must lead somewhere from there.
std::optional<int> rowAfterKey(int key, int pointed) {
    switch (key) {
    case Qt::Key_Down:
        return pointed < 0 || pointed == Form5::cancelRow ? 0 : pointed + 1;
    case Qt::Key_Up:
        return pointed <= 0 ? Form5::cancelRow : pointed - 1;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return Form5::cancelRow;
    default:
        return std::nullopt;
    }
}

// Why Wine could not start a Windows program or open a Windows file; empty for any other
// outcome.
QString wineReason(Opened opened) {
    switch (opened) {
    case Opened::windowsProgramWithoutWine:
        return QStringLiteral("Windows のプログラムです。Wine をインストールすると起動できます"
                              "（Debian のパッケージ: wine）。");
    case Opened::wineCouldNotStart:
        return QStringLiteral(
            "Wine が起動できませんでした（Windows のプログラムでないか、壊れています）。");
    case Opened::windowsFileWithoutWine:
        return QStringLiteral("Windows のヘルプかコントロール パネルのファイルです。Wine を"
                              "インストールすると開けます（Debian のパッケージ: wine）。");
    case Opened::windowsProgramWithout32BitWine:
        return QStringLiteral(
            "32 ビットか 16 ビットの Windows プログラムです。それを起動する"
            " 32 ビットの Wine がありません。root で「dpkg --add-architecture i386」、"
            "「apt-get update」、「apt-get install wine32:i386」を実行すると"
            "起動できます。");
    default:
        break;
    }
    return {};
}

// Why a Windows path leads nowhere: its drive or share, its spelling, its short names; empty
// for any other outcome.
QString windowsPathReason(Opened opened, const QString& path) {
    switch (opened) {
    case Opened::unmappedDrive:
        return QStringLiteral("ドライブ %1 は Wine に割り当てられていません。"
                              "winecfg の「ドライブ」で割り当てられます。")
            .arg(wine::windowsRoot(path));
    case Opened::unmappedDriveWithoutWine:
        return QStringLiteral("ドライブ %1 は割り当てられていません。Wine をインストールするか"
                              "（Debian のパッケージ: wine）、Wine のフォルダ（$WINEPREFIX、"
                              "既定は ~/.wine）に、そのドライブにするフォルダへのリンク "
                              "dosdevices/%2 を作ると割り当てられます。")
            .arg(wine::windowsRoot(path), wine::windowsRoot(path).toLower());
    case Opened::unmappedShare:
        return QStringLiteral("ネットワークの共有 %1 は Wine に割り当てられていません。"
                              "共有をマウントしたフォルダへのリンクを、Wine のフォルダ"
                              "（$WINEPREFIX、既定は ~/.wine）に dosdevices/unc/%2 として"
                              "作ると割り当てられます。")
            .arg(wine::windowsRoot(path),
                 wine::windowsRoot(path).mid(2).replace(QLatin1Char('\\'), QLatin1Char('/')));
    case Opened::ambiguousShortName:
        return QStringLiteral("パスの短い名前に合うものが %1 つあります（%2）。どれを指すか"
                              "わからないため、長い名前で登録し直してください。")
            .arg(wine::shortNameChoices(path).size())
            .arg(wine::shortNameChoices(path).join(QStringLiteral("、")));
    case Opened::leavesWindowsDrive:
        return QStringLiteral("このパスは %1 の外を指しています。").arg(wine::windowsRoot(path));
    case Opened::invalidWindowsPath:
        return QStringLiteral("Windows のパスとして正しくありません（制御文字を含んでいます）。");
    default:
        break;
    }
    return {};
}

// Why `opened` came to nothing for the entry `path`, in the user's words.
QString whyNot(Opened opened, const QString& path) {
    switch (opened) {
    case Opened::notFound:
    case Opened::folderNotFound:
        return QStringLiteral("ファイルが見つかりません。");
    case Opened::noApplication:
        return QStringLiteral("この種類のファイルを開くアプリケーションがありません。");
    case Opened::noAddressApplication:
        return QStringLiteral("この種類のアドレスを開くアプリケーションがありません。");
    case Opened::otherHost:
        return QStringLiteral("ほかのコンピュータにあるファイルは開けません。");
    case Opened::notAllowed:
        return QStringLiteral("開くことが許可されていません。");
    case Opened::noDesktopLibrary:
        return QStringLiteral("ファイルを開くライブラリ libgio-2.0 を読み込めません。");
    default:
        if (QString words = wineReason(opened); !words.isEmpty())
            return words;
        if (QString words = windowsPathReason(opened, path); !words.isEmpty())
            return words;
        break;
    }
    return QStringLiteral("起動できませんでした。");
}

// The path as a box can show it: a control character or a NUL in it would cut or break the
// line, so each shows as the replacement character.
QString printable(QString path) {
    for (QChar& c : path) {
        if (c.unicode() < 0x20)
            c = QChar::ReplacementCharacter;
    }
    return path;
}

} // namespace

Form5::Form5(Commands& commands, Shell& shell, EntryStore& entries)
    : m_commands(commands), m_shell(shell), m_entries(entries) {
    setName(QStringLiteral("Form5"));
    setTwipsGeometry(designLeft, designTop, 1695, 7395);
    setBackColor(colors::grey);
    createControls();
    connectRows();
    connect(this, &Form::mouseMoved, this, &Form5::Form_MouseMove);
    // A start can fail after its click, once Wine has looked at the program.
    m_shell.watchFailedStarts(
        [this](const QString& path, Opened opened) { tellWhyNot(titleOf(path), path, opened); });
    // The panel is seldom the active window, and a cut title's tip must show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The arrows, Return and Escape reach it as soon as it drops down, as they reach a menu;
    // it is a window of the desktop all the same, which a window the user clicks covers.
    m_shell.lendKeyboard(this);
}

Form5::~Form5() {
    m_shell.watchFailedStarts({});
}

// Every showing reads all entries afresh, so an entry edited by hand while the program runs
// shows its new value the next time the panel opens. Their icons are drawn as the desktop last
// found them, and each entry's file is looked at again, away from the windows, once the panel
// is on the screen: an icon seldom changes between two showings, and the files themselves may
// be slow to answer (a network disk, a Windows program's resources read by a tool), or never
// answer at all. A row's new icon is drawn when it comes.
void Form5::activate() {
    showEntries();
    m_filesToLookAt = true;
}

// Everything a showing does before its first paint that can be done ahead: the window, the
// rows' titles and tips as the list is now, their icons asked for, and one paint off the
// screen, which renders the titles' glyphs (some 2 ms for 25 titles) into the toolkit's glyph
// cache, where the first paint on the screen finds them. The first showing reads the list
// afresh all the same, and finds it laid out unless it changed since.
void Form5::prepare() {
    winId();
    showEntries();
    lookAtFilesAgain();
    const qreal ratio = devicePixelRatioF();
    QImage scratch((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
    scratch.setDevicePixelRatio(ratio);
    render(&scratch);
}

void Form5::showEntries() {
    const EntryStore::Entries entries = m_entries.ReadEntries();
    for (int i = 0; i < EntryStore::slotCount; ++i)
        showRow(i, entries[i]);
}

void Form5::paintEvent(QPaintEvent* event) {
    Form::paintEvent(event);
    // Queued behind the paint, whose picture is then on its way to the screen.
    if (std::exchange(m_filesToLookAt, false))
        QMetaObject::invokeMethod(this, &Form5::lookAtFilesAgain, Qt::QueuedConnection);
}

// Asked for the rows as they are shown now: an answer for an entry no row shows any more is
// not drawn.
void Form5::lookAtFilesAgain() {
    QStringList paths;
    for (const Shown& shown : m_shown) {
        if (!shown.path.isEmpty())
            paths << shown.path;
    }
    m_shell.lookUpFileIcons(
        paths, [panel = QPointer<Form5>(this)](const QString& path, const QPixmap& icon) {
            if (panel)
                panel->iconFound(path, icon);
        });
}

void Form5::iconFound(const QString& path, const QPixmap& icon) {
    for (int i = 0; i < EntryStore::slotCount; ++i) {
        const Shown& shown = m_shown[size_t(i)];
        if (shown.path == path)
            showRow(i, {shown.title, shown.path}, icon);
    }
}

void Form5::showEntry(int slot) {
    showRow(slot, m_entries.ReadEntry(slot));
    lookAtFilesAgain();
}

void Form5::keyPressEvent(QKeyEvent* event) {
    const int pointed = inde_Fl == 1 ? indeZen : -1;
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    const bool acts = menuKey || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      event->key() == Qt::Key_Escape;
    // A held arrow goes on moving, but a key that starts, opens or hides acts on its own press
    // only: the repeats of one held down, say since it closed a message box, would start the
    // pointed row again each time the panel is shown.
    if (acts && keyRepeat::isRepeat(event)) {
        event->accept();
        return;
    }
    if (const std::optional<int> row = rowAfterKey(event->key(), pointed)) {
        pointAt(*row);
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (pointed >= 0)
            Label1_MouseUp(pointed, mouse::left, 0, 0, 0);
        break;
    case Qt::Key_Escape:
        hide();
        break;
    default:
        if (!menuKey) {
            Form::keyPressEvent(event);
            return;
        }
        if (pointed >= 0)
            Label1_MouseUp(pointed, mouse::right, 0, 0, 0);
        break;
    }
    event->accept();
}

void Form5::takeKeyboard() {
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void Form5::Form_MouseMove(int, int, int, int) {
    showFrame(false);
    for (int i = 0; i < rows; ++i) {
        if (!isMarked(i))
            Label1[i]->setForeColor(colors::black);
    }
    inde_Fl = 0;
}

void Form5::Label1_MouseMove(int index, int, int, int, int) {
    showFrame(true);
    // Coming back from the background to row 0 must still draw it pointed, though indeZen
    // already says 0.
    if (inde_Fl != 1 && indeZen == 0)
        indeZen = 30;
    if (indeZen != index) {
        for (int i = 0; i < rows; ++i) {
            const QColor unmarked = i == index ? colors::blue : colors::black;
            Label1[i]->setForeColor(isMarked(i) ? colors::white : unmarked);
        }
        moveFrame(index);
    }
    indeZen = qint16(index);
    inde_Fl = 1;
}

void Form5::Label1_MouseUp(int index, int button, int, int, int) {
    if (button != mouse::right || index == cancelRow) {
        if (m_commands.isRegistrationShown())
            return;
        if (index == cancelRow) {
            hide();
            return;
        }
        start(index);
        return;
    }
    clearMarks();
    Label1[index]->setBackColor(colors::blue);
    Label1[index]->setForeColor(colors::white);
    m_commands.openRegistration(index);
}

void Form5::start(int index) {
    // Read again rather than trusted from the showing: the file may have changed since.
    const QString path = m_entries.ReadPath(index);
    const Opened opened =
        path.isEmpty() ? Opened::started : m_shell.open(path, Shell::workingFolder());
    hide();
    if (opened != Opened::started)
        tellWhyNot(Label1[index]->caption(), path, opened);
}

QString Form5::titleOf(const QString& path) const {
    for (const Shown& shown : m_shown) {
        if (shown.path == path)
            return shown.title;
    }
    return {};
}

// Nothing else would tell the user why the click came to nothing.
void Form5::tellWhyNot(const QString& title, const QString& path, Opened opened) {
    const QString entry = title.isEmpty() ? path : title;
    messageBox(nullptr, {.prompt = QStringLiteral("「%1」を開けません。\r%2\r%3")
                                       .arg(entry, printable(path), whyNot(opened, path)),
                         .style = msgbox::stop,
                         .title = product::name()});
}

void Form5::showRow(int index, const Entry& entry) {
    // An unset entry has nothing to ask the desktop about.
    QPixmap icon;
    if (!entry.path.isEmpty())
        icon = m_shell.lastFileIcon(entry.path).value_or(m_shell.genericFileIcon());
    showRow(index, entry, icon);
}

void Form5::showRow(int index, const Entry& entry, const QPixmap& icon) {
    const qreal density = Picture1[index]->devicePixelRatioF();
    Shown& shown = m_shown[size_t(index)];
    if (shown.density == density && shown.title == entry.title && shown.path == entry.path &&
        shown.icon == icon.cacheKey())
        return;
    shown = {entry.title, entry.path, icon.cacheKey(), density};
    Label1[index]->setCaption(entry.title);
    Picture1[index]->cls();
    Picture1[index]->drawPicture(icon);
    showTipIfCut(index, entry.path);
}

// The keys move the pointed row by the same rules as the pointer, so both draw it alike.
void Form5::pointAt(int index) {
    Label1_MouseMove(index, 0, 0, 0, 0);
}

// A title cut by its label shows whole, with its path, in a tip on the row.
void Form5::showTipIfCut(int index, const QString& path) {
    QString tip;
    if (!Label1[index]->showsWholeCaption()) {
        // One line each, however long: a path broken at its slashes reads as three paths.
        tip = QStringLiteral("<p style=\"white-space:pre\">%1<br>%2</p>")
                  .arg(Label1[index]->caption().toHtmlEscaped(), path.toHtmlEscaped());
    }
    Label1[index]->setToolTip(tip);
    Picture1[index]->setToolTip(tip);
}

void Form5::clearMarks() {
    for (Label* label : Label1) {
        label->setBackColor(colors::grey);
        label->setForeColor(colors::black);
    }
}

bool Form5::isMarked(int index) const {
    return Label1[index]->backColor() == colors::blue;
}

void Form5::showFrame(bool shown) {
    for (Line* line : frame())
        line->setVisible(shown);
}

void Form5::moveFrame(int index) {
    const std::array<Line*, 4> lines = frame();
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i]->setY(rowPitch * index + hoverFrame[i].rowOffset);
}

// Controls are created top first: each new one lies under those before it.
void Form5::createControls() {
    for (int i = EntryStore::slotCount - 1; i >= 0; --i) {
        Picture1[i] = new PictureBox(this);
        Picture1[i]->lower();
        Picture1[i]->setBackColor(colors::grey);
        const int top = i == 1 ? row1IconTop : entryIcon.top + rowPitch * i;
        Picture1[i]->setTwipsGeometry(entryIcon.left, top, entryIcon.width, entryIcon.height);
    }
    std::array<Line*, 4> lines{};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const FrameLine& f = hoverFrame[i];
        lines[i] = new Line(this, QColor(bgrToRgb(f.bgr)), f.x1, f.y1, f.x2, f.y2);
    }
    Line11 = lines[0];
    Line10 = lines[1];
    Line9[1] = lines[2];
    Line9[0] = lines[3];
    showFrame(false);
    Line8 = new Line(this, colors::darkGrey, 0, 7370, 1800, 7370);
    Line7 = new Line(this, colors::darkGrey, 1670, 0, 1670, 7440);
    Line3 = new Line(this, colors::black, 1680, 7440, 1680, 0);
    Line6 = new Line(this, colors::black, 0, 0, 0, 7560);
    Line2 = new Line(this, colors::white, 0, 0, 1650, 0, 3);
    Line4 = new Line(this, colors::black, 0, 7380, 1800, 7380);
    Line1 = new Line(this, colors::white, 15, 0, 15, 7440, 3);
    createRows();
}

void Form5::createRows() {
    const QFont entryFont = fonts::font(fonts::pGothic, 9.75);
    for (int i = EntryStore::slotCount - 1; i >= 0; --i) {
        Label1[i] = new Label(this);
        Label1[i]->setTwipsGeometry(entryTitle.left, entryTitle.top + rowPitch * i,
                                    i == 0 ? row0TitleWidth : entryTitle.width, entryTitle.height);
        Label1[i]->setLabelFont(entryFont);
        Label1[i]->setForeColor(i == 0 ? colors::black : palette().buttonText().color());
    }
    Label1[cancelRow] = new Label(this);
    Label1[cancelRow]->setTwipsGeometry(cancelTitle.left, cancelTitle.top, cancelTitle.width,
                                        cancelTitle.height);
    Label1[cancelRow]->setCaption(QStringLiteral("Cancel"));
    Label1[cancelRow]->setLabelFont(fonts::font(fonts::pGothic, 12, true));
    Label1[cancelRow]->setForeColor(palette().buttonText().color());
    for (Label* label : Label1) {
        label->setBackColor(colors::grey);
        label->setTransparent(true);
    }
}

void Form5::connectRows() {
    for (int i = 0; i < rows; ++i) {
        connect(Label1[i], &Control::mouseMoved, this,
                [this, i](int b, int s, int x, int y) { Label1_MouseMove(i, b, s, x, y); });
        connect(Label1[i], &Control::mouseReleased, this,
                [this, i](int b, int s, int x, int y) { Label1_MouseUp(i, b, s, x, y); });
    }
    for (int i = 0; i < EntryStore::slotCount; ++i) {
        connect(Picture1[i], &PictureBox::mouseMoved, this,
                [this, i](int b, int s, int x, int y) { Label1_MouseMove(i, b, s, x, y); });
        connect(Picture1[i], &PictureBox::mouseReleased, this,
                [this, i](int b, int s, int x, int y) { Label1_MouseUp(i, b, s, x, y); });
    }
}
