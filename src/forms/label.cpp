#include "forms/label.h"

#include <QFontInfo>
#include <QPainter>
#include <QTextLayout>

Label::Label(QWidget* form) : Control(form) {}

Label::~Label() = default;

void Label::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    forgetLayout();
    update();
}

void Label::setForeColor(const QColor& color) {
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    update();
}

void Label::setBackColor(const QColor& color) {
    if (color == m_backColor)
        return;
    m_backColor = color;
    if (!m_transparent)
        update();
}

void Label::setTransparent(bool transparent) {
    m_transparent = transparent;
    update();
}

void Label::setLabelFont(const QFont& font) {
    setFont(font);
    update();
}

void Label::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    forgetLayout();
    update();
}

void Label::forgetLayout() {
    m_layout.reset();
    m_laid = {};
}

// The caption is laid out once for its text, font, alignment and size, and drawn from that at
// each paint: a launcher shown again with the same entries shapes no text. The size and the
// font are compared rather than followed through their events, which a hidden label gets only
// when it is shown again.
const Label::Lines& Label::laidOut() const {
    if (!m_layout || m_laidSize != size() || m_layout->font() != font()) {
        m_layout = std::make_unique<QTextLayout>(m_caption, font());
        m_laid = layOut(*m_layout);
        m_laidSize = size();
    }
    return m_laid;
}

// Text wraps within the label's width, one line every em as the labels were laid out for,
// which is tighter than the line spacing of the fonts standing in here. Text that overruns the
// label by a little is set a little tighter still so that it shows whole; beyond that, a line
// that would not fit whole is left out rather than cut, since a cut line shows as stray marks.
// The first line is always drawn.
Label::Lines Label::layOut(QTextLayout& layout) const {
    QTextOption option(m_alignment);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    Lines result;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        result.lines << line;
    }
    layout.endLayout();
    const int em = qMax(1, QFontInfo(font()).pixelSize());
    const int tightest = qMax(1, em * 85 / 100);
    result.pitch = qBound(tightest, height() / int(qMax<qsizetype>(1, result.lines.size())), em);
    result.shown = qMax<qsizetype>(1, qMin(result.lines.size(), height() / result.pitch));
    return result;
}

bool Label::showsWholeCaption() const {
    if (m_caption.isEmpty())
        return true;
    const Lines& laid = laidOut();
    if (laid.shown < laid.lines.size())
        return false;
    // A single word wider than the label cannot wrap; it runs past the right edge.
    for (const QTextLine& line : laid.lines) {
        if (line.naturalTextWidth() > width())
            return false;
    }
    return true;
}

void Label::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_transparent)
        p.fillRect(rect(), m_backColor.isValid() ? m_backColor : palette().window().color());
    if (m_caption.isEmpty())
        return;
    p.setPen(m_foreColor.isValid() ? m_foreColor : palette().buttonText().color());
    const Lines& laid = laidOut();
    for (qsizetype i = 0; i < laid.shown; ++i)
        laid.lines[i].draw(&p, QPointF(0, i * laid.pitch - laid.lines[i].y()));
}
