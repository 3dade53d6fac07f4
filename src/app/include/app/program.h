#pragma once

#include "app/command_line.h"
#include "commands/commands.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Shell;
class EntryStore;
class Form1;
class Form2;
class Form3;
class Form4;
class Form5;
class Form6;
class Form7;

// Owns the seven windows, creating each on first use, and the variables they share; carries
// out the commands the windows give one another.
class QTimer;

class Program : public QObject, public Commands {
    Q_OBJECT
public:
    Program(Shell& shell, const QString& programFolder);
    ~Program() override;

    // Shows the bar, then, once it is painted, loads the resident window, which adds the tray
    // icon and finds the bar already shown, and carries out `first`, the start's own command.
    void start(StartCommand first = StartCommand::none);
    // What start() leaves for the program's first idle moment: the launcher's icons and fonts.
    void warmUpLauncher();
    // A command from a start of the program (its own or a later one's): exactly what the
    // resident menu's item of the same name does.
    void carryOut(StartCommand command);
    // What TrayEnd does last; tests replace it to keep their process.
    void setEndHandler(std::function<void()> end) { m_end = std::move(end); }

    void showBar() override;
    void toggleLauncher() override;
    void focusLauncher() override;
    void showLauncher() override;
    void hideLauncher() override;
    void entryChanged(int slot) override;
    void clearLauncherMarks() override;
    void openRegistration(int slot) override;
    bool isRegistrationShown() const override;
    void showHelpWithLauncher() override;
    void showMakersPage() override;
    void showMakersPageKeepingHelp() override;
    void showPalette() override;
    void togglePalette() override;
    void toggleEyes() override;
    bool eyesShown() const override;
    void setBarTopmost(bool topmost) override;
    void TrayEnd() override;

    // Lays the bar out and places the windows again once the screen changed.
    void followScreen();

    EntryStore& entries() { return *m_entries; }

    Form1& form1();
    Form2& form2();
    Form3& form3();
    Form4& form4();
    Form5& form5();
    Form6& form6();
    Form7& form7();

    // The tray icon's owner window, stored by Form7's Load.
    WId TrayHwnd = 0;
    // The launcher entry being registered, 0..24.
    int SelIndex = 0;

private:
    void placeForScreen();
    enum class Placing { unlessShown, evenIfShown };
    template <class F> F& hangFromBar(F& window, Placing placing = Placing::unlessShown);
    void settle();

    Shell& m_shell;
    std::unique_ptr<EntryStore> m_entries;
    std::function<void()> m_end;
    StartCommand m_firstCommand = StartCommand::none;
    bool m_settled = false;
    // Follows the screen once more, a moment after it changed (see followScreen).
    QTimer* m_followAgain = nullptr;
    std::unique_ptr<Form1> m_form1;
    std::unique_ptr<Form2> m_form2;
    std::unique_ptr<Form3> m_form3;
    std::unique_ptr<Form4> m_form4;
    std::unique_ptr<Form5> m_form5;
    std::unique_ptr<Form6> m_form6;
    std::unique_ptr<Form7> m_form7;
};
