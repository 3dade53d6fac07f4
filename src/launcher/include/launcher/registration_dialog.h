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

    QPushButton* Command3 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text1 = nullptr;
    FileOpenDialog CommonDialog1;
    Label* Label5 = nullptr;
    Line* Line4 = nullptr;
    Line* Line3 = nullptr;
    Line* Line2 = nullptr;
    Line* Line1 = nullptr;
    Label* Label4 = nullptr;
    Label* Label3 = nullptr;
    Label* Label2 = nullptr;
    Label* Label1 = nullptr;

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
