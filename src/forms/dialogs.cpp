#include "forms/dialogs.h"

#include "forms/key_repeat.h"
#include "forms/screen.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace {

bool titlesInBoxes = false;

// Where a box may lie: the work area the panels leave on the bar's screen, or, for an owner on
// another screen, that screen's.
QRect workArea(const QWidget* owner) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (owner && owner->screen() && owner->screen() != primary)
        return screen::usableArea(owner->screen()->availableGeometry(),
                                  owner->screen()->geometry());
    return primary ? screen::workArea() : QRect(0, 0, 640, 480);
}

// The lines of one paragraph laid out `width` pixels wide in `mode`.
QList<QTextLine> laidOut(QTextLayout& layout, QTextOption::WrapMode mode, int width) {
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << line;
    }
    layout.endLayout();
    return lines;
}

// The lines of `text` broken to at most `width` pixels: at a blank or between words where they
// can be, and inside a word only where it is wider on its own. With `always` false a paragraph
// the box can wrap by itself is left whole, so the text stays as written.
QStringList wrapped(const QString& text, const QFont& font, int width, bool always) {
    QStringList result;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        bool wordTooWide = false;
        for (const QTextLine& line : laidOut(layout, QTextOption::WordWrap, width))
            wordTooWide = wordTooWide || line.naturalTextWidth() > width;
        if (!always && !wordTooWide) {
            result << paragraph;
            continue;
        }
        const auto lines = laidOut(layout, QTextOption::WrapAtWordBoundaryOrAnywhere, width);
        for (const QTextLine& line : lines)
            result << paragraph.mid(line.textStart(), line.textLength());
        if (lines.isEmpty())
            result << QString();
    }
    return result;
}

// A message box that shows its words as written, never as markup (a title may hold "<img>"),
// and stays inside the screen's work area with its OK button: lines too wide wrap, and lines too
// many give way to a "…".
class PlainMessageBox : public QMessageBox {
public:
    PlainMessageBox(QWidget* owner, Icon icon, const QString& title, const QString& prompt)
        : QMessageBox(icon, title, QString(), QMessageBox::Ok, owner), m_area(workArea(owner)) {
        keyRepeat::watch();
        setTextFormat(Qt::PlainText);
        m_prompt = prompt;
        setText(wrapped(prompt, font(), textWidth(), false).join(QLatin1Char('\n')));
        if (titlesInBoxes && !title.isEmpty())
            setContentsMargins(0, titleFontMetrics().height() + 2 * titlePadding, 0, 0);
    }

protected:
    // The box has taken its size for its text by now.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        fitWidth();
        fitHeight();
        for (QAbstractButton* button : buttons())
            button->installEventFilter(this);
        centre();
    }

    // The box sizes itself again whenever its layout asks, to the toolkit's idea of the work
    // area, which any client can make a pixel wide.
    bool event(QEvent* event) override {
        const bool taken = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest && isVisible() && fitWidth())
            centre();
        return taken;
    }

    // A key held down does not answer a box: the repeats of a Return that closed one box would
    // close every box after it before it could be read.
    void keyPressEvent(QKeyEvent* event) override {
        if (keyRepeat::isRepeat(event)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    // The OK button has the keyboard and takes Return itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            keyRepeat::isRepeat(static_cast<const QKeyEvent*>(event)))
            return true; // see keyPressEvent
        return QMessageBox::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent* event) override {
        QMessageBox::paintEvent(event);
        if (contentsMargins().top() == 0)
            return;
        QPainter p(this);
        const QRect strip(0, 0, width(), contentsMargins().top());
        p.fillRect(strip, palette().color(QPalette::Active, QPalette::Highlight));
        p.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
        p.setFont(titleFont());
        p.drawText(strip.adjusted(titlePadding, 0, -titlePadding, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, windowTitle());
    }

private:
    static constexpr int titlePadding = 4;

    QFont titleFont() const {
        QFont bold = font();
        bold.setBold(true);
        return bold;
    }
    QFontMetrics titleFontMetrics() const { return QFontMetrics(titleFont()); }

    // Room for the frame the window manager draws around the box: a title bar and borders.
    int frameRoom() const { return style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8; }
    // The widest a line may be: with the icon and margins the box keeps well inside the screen.
    int textWidth() const { return m_area.width() / 2; }

    // The width the box needs beyond the toolkit's own sizing, none where that stands: where
    // the toolkit's work area is one no box fits in, the width its icon, text and buttons take;
    // for a box that draws its own title, the title's. As far as the screen has room.
    int wantedWidth() const {
        int wanted = 0;
        const QScreen* on = screen();
        if (on &&
            screen::usableArea(on->availableGeometry(), on->geometry()) != on->availableGeometry())
            wanted = layout()->totalSizeHint().width();
        if (contentsMargins().top() > 0)
            wanted = std::max(wanted, titleFontMetrics().horizontalAdvance(windowTitle()) +
                                          4 * titlePadding);
        return std::min(wanted, m_area.width());
    }

    bool fitWidth() {
        const int wanted = wantedWidth();
        if (width() >= wanted)
            return false;
        const QLayout* grid = layout();
        const int high = grid->hasHeightForWidth() ? grid->totalHeightForWidth(wanted)
                                                   : grid->totalSizeHint().height();
        setFixedSize(wanted, std::max(high, height()));
        return true;
    }

    // Centred on the screen, as message boxes are, rather than on its owner: over the thin bar
    // at the top it would cover the bar itself.
    void centre() {
        const QPoint centred = m_area.center() - QPoint(width() / 2, (height() + frameRoom()) / 2);
        move(qMax(centred.x(), m_area.left()), qMax(centred.y(), m_area.top()));
    }

    // Lines are left out from the middle, so that both the start of the text and its end,
    // which says why, still show.
    void fitHeight() {
        const int room = m_area.height() - frameRoom();
        if (height() <= room)
            return;
        // Broken as wide as the box shows its text, so that it does not break them again.
        const auto* label = findChild<const QLabel*>(QStringLiteral("qt_msgbox_label"));
        m_lines = wrapped(m_prompt, label ? label->font() : font(),
                          label ? label->contentsRect().width() : textWidth(), true);
        if (m_lines.size() <= 1)
            return;
        qsizetype fits = 1;
        qsizetype tooMany = m_lines.size();
        while (tooMany - fits > 1) {
            const qsizetype tried = (fits + tooMany) / 2;
            setText(keptLines(tried));
            (height() <= room ? fits : tooMany) = tried;
        }
        setText(keptLines(fits));
    }

    QString keptLines(qsizetype count) const {
        const qsizetype tail = count / 2;
        QStringList lines = m_lines.mid(0, count - tail);
        lines << QString(QChar(0x2026));
        lines += m_lines.mid(m_lines.size() - tail);
        return lines.join(QLatin1Char('\n'));
    }

    QRect m_area;
    QString m_prompt;
    QStringList m_lines; // wrapped, once the box is found too tall
};

} // namespace

void messageBox(QWidget* owner, const Message& message) {
    PlainMessageBox box(
        owner, message.style == msgbox::stop ? QMessageBox::Critical : QMessageBox::Information,
        message.title, QString(message.prompt).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    box.exec();
}

void drawTitlesInBoxes(bool draw) {
    titlesInBoxes = draw;
}

namespace {

// "(*.*)|*.*|Text|*.txt" -> "(*.*) (*);;Text (*.txt)".
QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1String("*.*"), QLatin1String("*"))
            .replace(QLatin1Char(';'), QLatin1Char(' '));
        result << parts[i] + QLatin1String(" (") + pattern + QLatin1Char(')');
    }
    return result.join(QLatin1String(";;"));
}

} // namespace

void FileOpenDialog::showOpen(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!m_filter.isEmpty())
        dialog.setNameFilter(qtFilter(m_filter));
    if (!m_fileName.isEmpty()) {
        dialog.setDirectory(QFileInfo(m_fileName).absolutePath());
        dialog.selectFile(m_fileName);
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_fileName = dialog.selectedFiles().constFirst();
}
