#pragma once

#include "forms/controls.h"
#include "forms/dialogs.h"
#include "forms/form.h"
#include "launcher/entry.h"

class Commands;
class EntryStore;
class Shell;
class QLineEdit;
class QPushButton;

// Edits the launcher entry the panel marked (SelIndex): its title and what it starts. OK saves
// both and refreshes the panel; "Cancel" and the two title-bar zones close without saving.
class Form6 : public Form {
    Q_OBJECT
public:
    Form6(Commands& commands, Shell& shell, EntryStore& entries, const int& SelIndex);
    ~Form6() override;

    void placeOnScreen() override;

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    QPushButton* Command3;
    QPushButton* Command2;
    QPushButton* Command1;
    QLineEdit* Text2;
    QLineEdit* Text1;
    FileOpenDialog CommonDialog1;
    Label* Label5;
    Line* Line4;
    Line* Line3;
    Line* Line2;
    Line* Line1;
    Label* Label4;
    Label* Label3;
    Label* Label2;
    Label* Label1;

protected:
    void load() override;
    void activate() override;
    // Closing the window from outside is one more way of leaving without saving.
    void closeRequested() override { closeWithoutSaving(); }

private:
    void createButtons();
    void createTextBoxes();
    void createLabels();
    void closeWithoutSaving();

    Commands& m_commands;
    Shell& m_shell;
    EntryStore& m_entries;
    // The entry the launcher marked, 0..24.
    const int& SelIndex;
    // The entry as the last showing read it.
    Entry m_shown;
};
