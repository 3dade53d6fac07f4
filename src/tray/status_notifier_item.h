#pragma once

#include "dbus_types.h"
#include "tray/tray_press.h"

#include <QDBusObjectPath>
#include <QIcon>
#include <QObject>
#include <QString>

class ExportedMenu;
class QDBusConnection;
class QDBusServiceWatcher;
class QMenu;
class QTimer;

// The icon as a StatusNotifierItem on the session bus, for the panels that show only items of
// that kind. It offers itself to the bus's watcher whenever one appears, also one started after
// the program, and reports a host's presses. Its menu goes on the bus beside it, for the hosts
// that draw the menu of a right press themselves and never ask the item. When the session bus
// goes away, the item waits for one at the same address, asking less and less often, and offers
// itself there again. The bus reaches it through the adaptor generated from
// org.kde.StatusNotifierItem.xml; the methods, properties and signals named as there are what
// that adaptor calls, reads and relays.
class StatusNotifierItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ title NOTIFY NewTitle)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconName READ noName CONSTANT)
    Q_PROPERTY(ItemPixmaps IconPixmap READ iconPixmap NOTIFY NewIcon)
    Q_PROPERTY(QString OverlayIconName READ noName CONSTANT)
    Q_PROPERTY(ItemPixmaps OverlayIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionIconName READ noName CONSTANT)
    Q_PROPERTY(ItemPixmaps AttentionIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionMovieName READ noName CONSTANT)
    Q_PROPERTY(ItemToolTip ToolTip READ itemToolTip NOTIFY NewToolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ menuObjectPath)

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

    QIcon icon() const { return m_icon; }
    QString toolTip() const { return m_tip; }
    // The bus path of the menu, or none.
    QString menuPath() const;

    // What a host asks. A host that asks the item for the menu (Activate, ContextMenu) gets
    // the program's own menu where it says, as every press opens it; a host that draws the
    // item's menu itself draws the same menu from the bus.
    void Activate(int x, int y);
    void ContextMenu(int x, int y);
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString&) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tenmado"); }
    // Hosts that show no tool tip show the title instead; both say the same.
    QString title() const { return m_tip; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString noName() const { return {}; }
    ItemPixmaps iconPixmap() const { return itemPixmaps(m_icon); }
    ItemPixmaps noPixmaps() const { return {}; }
    ItemToolTip itemToolTip() const { return {{}, {}, m_tip, {}}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menuObjectPath() const;

signals:
    void hostPresentChanged(bool present);
    // A left press for Activate, a right one for ContextMenu, where the host says.
    void pressed(const TrayPress& press);
    // For the bus, relayed by the adaptor.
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
