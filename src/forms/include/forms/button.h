#pragma once

#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

// A push button on `parent` at `twips` (left, top, width, height) that only a click or the
// space bar presses: Enter and Escape leave it alone, so they never save or close by surprise.
QPushButton* plainButton(QWidget* parent, const QString& caption, const QRect& twips);
