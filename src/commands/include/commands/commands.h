#pragma once

// Everything one window makes happen in the others, by name. A window's handler changes its
// own controls and calls one of these; Program carries each of them out on the windows it
// owns, so who shows and hides whom is written down once. Showing and toggling create a
// window on first use; hiding and asking never do.
class Commands {
public:
    // Form7's Load: the bar, the one window shown at start; nothing hides it again.
    virtual void showBar() = 0;

    // The launcher panel, Form5.
    // "ファイル" and the resident menu's "ランチャー".
    virtual void toggleLauncher() = 0;
    // A key binding's "ランチャー": the launcher just shown takes the keys. A pointer user
    // never gets them, so nothing changes for the mouse.
    virtual void focusLauncher() = 0;
    // "編集", once its hint is closed.
    virtual void showLauncher() = 0;
    // Most of the bar's zones.
    virtual void hideLauncher() = 0;
    // A saved entry: hidden and shown again, which reads every entry afresh.
    virtual void reloadLauncher() = 0;
    // The registration dialog closed: no row stays marked.
    virtual void clearLauncherMarks() = 0;

    // The registration dialog, Form6, for entry `slot` (SelIndex): hidden first, so that
    // showing it loads the entry even while it is already open.
    virtual void openRegistration(int slot) = 0;
    virtual bool isRegistrationShown() const = 0;

    // The "ヘルプ" highlight and the resident menu's "HELP": the help panel beside the
    // launcher, without the maker's page.
    virtual void showHelpWithLauncher() = 0;
    // "特別": the maker's page alone.
    virtual void showMakersPage() = 0;
    // The strip below the "ファイル" highlight: the maker's page instead of the launcher; a
    // help panel that is open stays.
    virtual void showMakersPageKeepingHelp() = 0;

    // "ヘルプ" while its highlight is hidden: the palette instead of the launcher.
    virtual void showPalette() = 0;
    // The pencil and balloon icons.
    virtual void togglePalette() = 0;

    // "表示" and the resident menu's "目玉表示": the eyes on or off, the help panel and the
    // launcher away.
    virtual void toggleEyes() = 0;
    virtual bool eyesShown() const = 0;
    // The resident menu's "前面" and "通常": the bar's z-order class, nothing else.
    virtual void setBarTopmost(bool topmost) = 0;

    // The bar's face and the resident menu's "終了": removes the tray icon and ends the
    // program at once.
    virtual void TrayEnd() = 0;

protected:
    ~Commands() = default;
};
