#pragma once

#include "forms/control.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLine>

#include <memory>

class QTextLayout;

class Label : public Control {
    Q_OBJECT
public:
    explicit Label(QWidget* form);
    ~Label() override;

    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }
    void setForeColor(const QColor& color);
    QColor foreColor() const { return m_foreColor; }
    // Kept even while the background is transparent: the launcher uses it as a mark.
    void setBackColor(const QColor& color);
    QColor backColor() const { return m_backColor; }
    void setTransparent(bool transparent);
    void setLabelFont(const QFont& font);
    void setAlignment(Qt::Alignment alignment);
    // False when the label leaves part of its caption out.
    bool showsWholeCaption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Lines {
        QList<QTextLine> lines;
        int pitch = 1;
        qsizetype shown = 0;
    };
    Lines layOut(QTextLayout& layout) const;
    const Lines& laidOut() const;
    void forgetLayout();

    QString m_caption;
    QColor m_foreColor;
    QColor m_backColor;
    bool m_transparent = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    // The caption as laid out last, until its text, font, alignment or size changes.
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable Lines m_laid;
    mutable QSize m_laidSize;
};
