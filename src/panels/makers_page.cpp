/*
 * Shows a picture dressed as a dialog, with two real buttons and two transparent click zones laid
 * over it. OK hands the home page address to the shell and then hides the form, while Cancel and
 * both zones only hide it. The widgets must be created before the constructor connects their
 * signals, and loading the form centres it in the work area.
 */
#include "panels/makers_page.h"

#include "desktop/shell.h"
#include "forms/button.h"
#include "forms/dialogs.h"
#include "forms/pictures.h"
#include "forms/twips.h"
#include "product/product.h"

QString makersHomePage() {
    // QStringLiteral accepts only a string literal, so the build has to define the macro with its
    // quotes or this does not compile.
    return QStringLiteral(TENMADO_HOME_PAGE);
}

Form4::Form4(Shell& shell) : m_shell(shell) {
    setName(QStringLiteral("Form4"));
    setTwipsGeometry(1860, 8760, 7170, 1875);
    setPicture(pictures::picture(QStringLiteral("form4")));
    createControls();
    connect(Command1, &QPushButton::clicked, this, &Form4::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form4::hide);
    connect(Label1, &Label::clicked, this, &Form4::hide);
    connect(Label2, &Label::clicked, this, &Form4::hide);
}

void Form4::load() {
    placeOnScreen();
}

void Form4::placeOnScreen() {
    centreInWorkArea();
}

void Form4::Command1_Click() {
    const QString address = makersHomePage();
    // With nothing able to open it, the user can still type the address by hand.
    if (foundNothing(m_shell.open(address, Shell::workingFolder())))
        messageBox(this, {.prompt = address, .title = product::name()});
    // Runs whether or not the page opened; the message comes first, while the form is still
    // showing as its parent.
    hide();
}

void Form4::createControls() {
    Command2 = button(QStringLiteral("Cancel"), 1080);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = button(QStringLiteral("OK"), 480);
    Command1->setObjectName(QStringLiteral("Command1"));
    Label2 = zone(0, 375);
    Label1 = zone(6600, 615);
    // Cancel is created first, so by default Tab would reach it before OK.
    setTabOrder(Command1, Command2);
    Command1->setFocus();
}

QPushButton* Form4::button(const QString& caption, int top) {
    return plainButton(this, caption, QRect(5880, top, 1095, 375));
}

Label* Form4::zone(int left, int width) {
    auto* label = new Label(this);
    label->setTwipsGeometry(left, 0, width, 375);
    label->setTransparent(true);
    return label;
}
