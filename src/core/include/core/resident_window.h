#pragma once

#include "forms/form.h"

#include <memory>

class Commands;
class NotifyArea;
class QAction;
class QMenu;
class TrayIcon;
struct TrayPress;

// The resident window: never shown; owns the tray icon and the resident menu.
class Form7 : public Form {
    Q_OBJECT
public:
    // Load stores the tray icon's owner in `TrayHwnd`.
    Form7(Commands& commands, WId& TrayHwnd);
    ~Form7() override;

    QMenu* Task_Tenmado() const { return m_menu; }
    QAction* Task_MAE() const { return m_mae; }
    QAction* Task_NOM() const { return m_nom; }
    QAction* Task_R() const { return m_launcher; }
    QAction* TaskEYE() const { return m_eyes; }
    QAction* Task_HELP() const { return m_help; }
    QAction* Task_END() const { return m_end; }
    const TrayIcon& trayIcon() const { return *m_tray; }

    // Removes the tray icon that `owner` added.
    void removeTrayIcon(WId owner);
    // A key binding's command: the menu at the pointer, taking the keys, or one item chosen
    // as from that menu.
    void popupForKeyboard();
    void chooseByKeyboard(QAction* item);
    // A press on the tray icon, as its host reports it.
    void trayPressed(const TrayPress& press);
    // A mouse message from the tray icon, delivered as the window's MouseMove: the message
    // number times the screen's twips per pixel in `x`.
    void Form_MouseMove(int button, int shift, double x, double y);

protected:
    void load() override;

private:
    void buildMenu();
    // Opens the menu at `where`, or at the pointer where the host gave no place.
    void trayMessage(int message, const QPoint& where);
    void Task_MAE_Click();
    void Task_NOM_Click();
    void Task_R_Click();
    void TaskEYE_Click();
    void Task_HELP_Click();
    void setBarTopmost(bool topmost);

    Commands& m_commands;
    WId& TrayHwnd;
    TrayIcon* m_tray;
    std::unique_ptr<NotifyArea> m_area;
    QMenu* m_menu = nullptr;
    QAction* m_mae = nullptr;
    QAction* m_nom = nullptr;
    QAction* m_launcher = nullptr;
    QAction* m_eyes = nullptr;
    QAction* m_help = nullptr;
    QAction* m_end = nullptr;
    // The item being chosen was reached by the keyboard, not the pointer.
    bool m_byKeyboard = false;
};
