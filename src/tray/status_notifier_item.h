#pragma once

#include "tray/tray_press.h"

#include <QIcon>
#include <QObject>
#include <QString>

class ExportedMenu;
class QDBusConnection;
class QDBusServiceWatcher;
class QMenu;
class QTimer;

// The icon as a StatusNotifierItem on the session bus, for the panels that show only items of
// that kind. It offers itself to the bus's watcher whenever one appears, also one started
// after the program, and reports a host's presses.
// Its menu goes on the bus beside it, for the hosts that draw the menu of a right press
// themselves and never ask the item. When the session bus goes away, the item waits for one
// at the same address, asking less and less often, and offers itself there again.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierItem(QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // A watcher, and so a panel that shows items, is on the session bus now.
    bool hostPresent() const { return m_hostPresent; }

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& tip);
    void setMenu(QMenu* menu);
    // Offered to the watcher while shown and while there is one.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    // What the item tells a host; read through the bus by the adaptor.
    QIcon icon() const { return m_icon; }
    QString toolTip() const { return m_tip; }
    // The bus path of the menu, or none.
    QString menuPath() const;

signals:
    void hostPresentChanged(bool present);
    // A left press for Activate, a right one for ContextMenu, where the host says.
    void pressed(const TrayPress& press);
    // For the adaptor: the bus's signals of the same names.
    void NewIcon();
    void NewToolTip();
    void NewTitle();

private slots:
    void busGone();

private:
    void attach(const QDBusConnection& bus);
    void reconnect();
    QDBusConnection bus() const;
    void watcherAppeared();
    void watcherGone();
    void offer();
    void withdraw();

    QString m_service;
    // The connection everything is offered on: Qt's own at first, one of the item's own once a
    // bus has come back.
    QString m_busName;
    QDBusServiceWatcher* m_watcher = nullptr;
    // Runs only while the bus is gone.
    QTimer* m_reconnect = nullptr;
    int m_retryMs = 0;
    int m_connections = 0;
    ExportedMenu* m_menu;
    QIcon m_icon;
    QString m_tip;
    bool m_hostPresent = false;
    bool m_shown = false;
    bool m_exported = false;
};
