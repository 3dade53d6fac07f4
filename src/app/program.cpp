#include "app/program.h"

#include "bar/bar_window.h"
#include "core/resident_window.h"
#include "launcher/config_location.h"
#include "launcher/entry_store.h"
#include "launcher/launcher_panel.h"
#include "launcher/registration_dialog.h"
#include "panels/help_panel.h"
#include "panels/makers_page.h"
#include "panels/palette.h"

#include <QCoreApplication>

Program::Program(Shell& shell, const QString& programFolder)
    : m_shell(shell), m_programFolder(programFolder),
      m_entries(std::make_unique<EntryStore>(launcherFilePath(programFolder))),
      m_end([] { QCoreApplication::exit(0); }) {}

// The forms go first: their destructors may still reach the entry store.
Program::~Program() {
    m_form6.reset();
    m_form5.reset();
    m_form4.reset();
    m_form3.reset();
    m_form2.reset();
    m_form1.reset();
    m_form7.reset();
}

template <class F> F& Program::lazy(std::unique_ptr<F>& slot) {
    if (!slot)
        slot = std::make_unique<F>(*this);
    return *slot;
}

Form1& Program::form1() {
    return lazy(m_form1);
}
Form2& Program::form2() {
    return lazy(m_form2);
}
Form3& Program::form3() {
    return lazy(m_form3);
}
Form4& Program::form4() {
    return lazy(m_form4);
}
Form5& Program::form5() {
    return lazy(m_form5);
}
Form6& Program::form6() {
    return lazy(m_form6);
}
Form7& Program::form7() {
    return lazy(m_form7);
}

void Program::start() {
    form7().loadOnce();
}

void Program::TrayEnd() {
    form7().removeTrayIcon(TrayHwnd);
    m_end();
}

void Program::showHelp() {
    form2().show();
    form5().show();
    form4().hide();
}
