#pragma once

#include <QAction>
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
// so the check marks and the commands stay the program's own.
class ExportedMenu : public QObject {
    Q_OBJECT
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
    // The connection it is published on; calls are answered there.
    QDBusConnection connection() const;

    // What the bus asks: these answer in plain Qt types, the adaptor packs them.
    uint revision() const { return m_revision; }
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

signals:
    void layoutUpdated(uint revision, int parent);
    void itemChanged(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int idOf(QAction* action);
    QMenu* menuOf(int id) const;
    void watch(QMenu* menu);
    void forget();
    void changeLayout(int parent);

    QPointer<QMenu> m_menu;
    QHash<int, QPointer<QAction>> m_actions;
    QHash<QAction*, int> m_ids;
    QSet<QAction*> m_hidden;
    QList<QPointer<QMenu>> m_watched;
    int m_nextId = rootId + 1;
    uint m_revision = 1;
    bool m_published = false;
    QString m_busName;
};
