#pragma once

#include "dbus_types.h"

#include <QAction>
#include <QDBusContext>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusConnection;

// A popup menu offered on the session bus as com.canonical.dbusmenu, for the panels that draw
// an item's menu themselves instead of asking the item to open it. Every item is the menu's
// own QAction: a host's click triggers that action, exactly as choosing it in the menu does,
// so the check marks and the commands stay the program's own. The bus reaches it through the
// adaptor generated from com.canonical.dbusmenu.xml; the methods, properties and signals
// named as there are what that adaptor calls, reads and relays.
class ExportedMenu : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(uint Version READ version CONSTANT)
    Q_PROPERTY(QString TextDirection READ textDirection CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath CONSTANT)

public:
    // The id a host knows the menu itself by; its items count up from 1.
    static constexpr int rootId = 0;

    explicit ExportedMenu(QObject* parent = nullptr);
    ~ExportedMenu() override;

    void setMenu(QMenu* menu);
    QMenu* menu() const { return m_menu; }
    bool hasMenu() const { return m_menu != nullptr; }

    // Puts the menu on `bus` at path(), or takes it off the bus it is on.
    bool publish(const QDBusConnection& bus);
    void withdraw();
    static QString path();

    bool contains(int id) const;
    // The item's properties of those names (all of them when none is named); defaults too, so
    // a host never has to know them.
    QVariantMap properties(int id, const QStringList& names = {}) const;
    QList<int> children(int id);
    // A host's event on an item: "clicked" chooses it. Returns whether the item is there.
    bool itemEvent(int id, const QString& eventId);
    QAction* action(int id) const;

    // The text of a caption as a host shows it: Qt's '&' mnemonic becomes '_', a plain '_'
    // is doubled.
    static QString label(const QString& text);

    // What the bus asks. An id that is not there is refused with an error reply.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   MenuLayout& layout);
    MenuItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                              const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const MenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

signals:
    // An item's caption, mark, or state changed.
    void itemChanged(int id);
    // For the bus, relayed by the adaptor.
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const MenuItemPropertiesList& updatedProps,
                                const MenuItemPropertyNamesList& removedProps);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int idOf(QAction* action);
    QMenu* menuOf(int id) const;
    void watch(QMenu* menu);
    void forget();
    void changeLayout(int parent);
    MenuLayout layoutOf(int id, int depth, const QStringList& names);
    bool known(int id);
    void refuse(const QString& why);

    QPointer<QMenu> m_menu;
    QHash<int, QPointer<QAction>> m_actions;
    QHash<QAction*, int> m_ids;
    QSet<QAction*> m_hidden;
    QList<QPointer<QMenu>> m_watched;
    int m_nextId = rootId + 1;
    uint m_revision = 1;
    bool m_published = false;
    // The connection it is published on.
    QString m_busName;
};
