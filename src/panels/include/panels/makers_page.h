#pragma once

#include "forms/controls.h"
#include "forms/form.h"

#include <QPushButton>

class Shell;

// The address the maker's page dialog opens, set when the program is built.
QString makersHomePage();

// A picture of a mock error dialog whose OK opens the maker's home page.
class Form4 : public Form {
    Q_OBJECT
public:
    explicit Form4(Shell& shell);

    void placeOnScreen() override;

    QPushButton* Command2 = nullptr;
    QPushButton* Command1 = nullptr;
    // Over the drawn close box and the drawn boxes at the right of the title bar.
    Label* Label2 = nullptr;
    Label* Label1 = nullptr;

protected:
    void load() override;

private:
    void createControls();
    QPushButton* button(const QString& caption, int top);
    Label* zone(int left, int width);
    void Command1_Click();

    Shell& m_shell;
};
