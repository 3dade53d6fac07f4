/*
 * Builds push buttons placed in twips inside a parent that owns them.
 */
#include "forms/button.h"

#include "forms/twips.h"

#include <QPushButton>

QPushButton* plainButton(QWidget* parent, const QString& caption, const QRect& twips) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(twips::toPixels(twips.left(), twips.top(), twips.width(), twips.height()));
    // Inside a QDialog, auto-default starts out on.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}
