#pragma once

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

// Owns the seven windows, creating each on first use, and the variables they share.
class Program : public QObject {
    Q_OBJECT
public:
    Program(Shell& shell, const QString& programFolder);
    ~Program() override;

    // Loads the resident window, which adds the tray icon and shows the bar.
    void start();
    // Removes the tray icon and ends the program at once.
    void TrayEnd();
    // What TrayEnd does last; tests replace it to keep their process.
    void setEndHandler(std::function<void()> end) { m_end = std::move(end); }

    // The help panel beside the launcher, without the maker's page: the resident menu's
    // "HELP" and the bar's "ヘルプ" highlight.
    void showHelp();

    Shell& shell() { return m_shell; }
    EntryStore& entries() { return *m_entries; }
    QString programFolder() const { return m_programFolder; }

    Form1& form1();
    Form2& form2();
    Form3& form3();
    Form4& form4();
    Form5& form5();
    Form6& form6();
    Form7& form7();

    // The tray icon's owner window.
    WId TrayHwnd = 0;
    // The launcher entry being registered, 0..24.
    int SelIndex = 0;

private:
    template <class F> F& lazy(std::unique_ptr<F>& slot);

    Shell& m_shell;
    QString m_programFolder;
    std::unique_ptr<EntryStore> m_entries;
    std::function<void()> m_end;
    std::unique_ptr<Form1> m_form1;
    std::unique_ptr<Form2> m_form2;
    std::unique_ptr<Form3> m_form3;
    std::unique_ptr<Form4> m_form4;
    std::unique_ptr<Form5> m_form5;
    std::unique_ptr<Form6> m_form6;
    std::unique_ptr<Form7> m_form7;
};
