#include "exported_menu.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMenu>

namespace {

// An item with its properties and, as deep as asked, the items under it.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

struct MenuItemPropertyNames {
    int id = 0;
    QStringList names;
};

struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

} // namespace

Q_DECLARE_METATYPE(MenuLayout)
Q_DECLARE_METATYPE(MenuItemProperties)
Q_DECLARE_METATYPE(MenuItemPropertyNames)
Q_DECLARE_METATYPE(MenuEvent)

namespace {

// The children travel as variants, each holding an item of the same shape.
QDBusArgument& operator<<(QDBusArgument& out, const MenuLayout& layout) {
    out.beginStructure();
    out << layout.id << layout.properties;
    out.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayout& child : layout.children)
        out << QDBusVariant(QVariant::fromValue(child));
    out.endArray();
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, MenuLayout& layout) {
    in.beginStructure();
    in >> layout.id >> layout.properties;
    in.beginArray();
    layout.children.clear();
    while (!in.atEnd()) {
        QDBusVariant child;
        in >> child;
        layout.children << qdbus_cast<MenuLayout>(child.variant());
    }
    in.endArray();
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const MenuItemProperties& item) {
    out.beginStructure();
    out << item.id << item.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, MenuItemProperties& item) {
    in.beginStructure();
    in >> item.id >> item.properties;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const MenuItemPropertyNames& item) {
    out.beginStructure();
    out << item.id << item.names;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, MenuItemPropertyNames& item) {
    in.beginStructure();
    in >> item.id >> item.names;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const MenuEvent& event) {
    out.beginStructure();
    out << event.id << event.eventId << event.data << event.timestamp;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, MenuEvent& event) {
    in.beginStructure();
    in >> event.id >> event.eventId >> event.data >> event.timestamp;
    in.endStructure();
    return in;
}

// The bus finds a method's argument types by the names moc wrote down, and a type of this
// file's own namespace is known by another name unless it is told the one written here.
template <typename T> void registerType(const char* name) {
    qRegisterMetaType<T>(name);
    qDBusRegisterMetaType<T>();
}

// The menu's face on the bus: it packs what ExportedMenu answers and refuses unknown ids.
class MenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit MenuAdaptor(ExportedMenu* menu) : QDBusAbstractAdaptor(menu), m_menu(menu) {
        connect(menu, &ExportedMenu::layoutUpdated, this, &MenuAdaptor::LayoutUpdated);
        connect(menu, &ExportedMenu::itemChanged, this, [this](int id) {
            emit ItemsPropertiesUpdated({{id, m_menu->properties(id)}}, {});
        });
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   const QDBusMessage& call, MenuLayout& layout) {
        if (!known(parentId, call))
            return 0;
        layout = layoutOf(parentId, recursionDepth, propertyNames);
        return m_menu->revision();
    }

    QList<MenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                 const QStringList& propertyNames) {
        QList<MenuItemProperties> found;
        for (int id : ids) {
            // A host asks for items it saw before a change; those it no longer gets.
            if (m_menu->contains(id))
                found << MenuItemProperties{id, m_menu->properties(id, propertyNames)};
        }
        return found;
    }

    QDBusVariant GetProperty(int id, const QString& name, const QDBusMessage& call) {
        if (!known(id, call))
            return {};
        const QVariantMap found = m_menu->properties(id, {name});
        if (!found.contains(name)) {
            refuse(call, QStringLiteral("Menu item %1 has no property %2").arg(id).arg(name));
            return {};
        }
        return QDBusVariant(found.value(name));
    }

    void Event(int id, const QString& eventId, const QDBusVariant&, uint,
               const QDBusMessage& call) {
        if (!m_menu->itemEvent(id, eventId))
            known(id, call);
    }

    QList<int> EventGroup(const QList<MenuEvent>& events, const QDBusMessage& call) {
        QList<int> missing;
        for (const MenuEvent& event : events) {
            if (!m_menu->itemEvent(event.id, event.eventId))
                missing << event.id;
        }
        if (!events.isEmpty() && missing.size() == events.size())
            refuse(call, QStringLiteral("None of the menu items is there"));
        return missing;
    }

    // The items never change on their own while a host shows them: nothing to fetch again.
    bool AboutToShow(int id, const QDBusMessage& call) {
        known(id, call);
        return false;
    }

    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        for (int id : ids) {
            if (!m_menu->contains(id))
                idErrors << id;
        }
        return {};
    }

signals:
    void ItemsPropertiesUpdated(const QList<MenuItemProperties>& updatedProps,
                                const QList<MenuItemPropertyNames>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    bool known(int id, const QDBusMessage& call) {
        if (m_menu->contains(id))
            return true;
        refuse(call, QStringLiteral("No menu item %1").arg(id));
        return false;
    }

    void refuse(const QDBusMessage& call, const QString& why) {
        call.setDelayedReply(true);
        m_menu->connection().send(call.createErrorReply(QDBusError::InvalidArgs, why));
    }

    MenuLayout layoutOf(int id, int depth, const QStringList& names) {
        MenuLayout layout{id, m_menu->properties(id, names), {}};
        if (depth == 0)
            return layout;
        for (int child : m_menu->children(id))
            layout.children << layoutOf(child, depth < 0 ? depth : depth - 1, names);
        return layout;
    }

    ExportedMenu* m_menu;
};

} // namespace

ExportedMenu::ExportedMenu(QObject* parent) : QObject(parent) {
    registerType<MenuLayout>("MenuLayout");
    registerType<MenuItemProperties>("MenuItemProperties");
    registerType<QList<MenuItemProperties>>("QList<MenuItemProperties>");
    registerType<MenuItemPropertyNames>("MenuItemPropertyNames");
    registerType<QList<MenuItemPropertyNames>>("QList<MenuItemPropertyNames>");
    registerType<MenuEvent>("MenuEvent");
    registerType<QList<MenuEvent>>("QList<MenuEvent>");
    new MenuAdaptor(this);
}

ExportedMenu::~ExportedMenu() {
    withdraw();
}

QString ExportedMenu::path() {
    return QStringLiteral("/MenuBar");
}

void ExportedMenu::setMenu(QMenu* menu) {
    forget();
    m_menu = menu;
    if (menu)
        watch(menu);
    changeLayout(rootId);
}

bool ExportedMenu::publish(const QDBusConnection& bus) {
    if (!m_published) {
        m_busName = bus.name();
        m_published =
            QDBusConnection(bus).registerObject(path(), this, QDBusConnection::ExportAdaptors);
    }
    return m_published;
}

void ExportedMenu::withdraw() {
    if (!m_published)
        return;
    connection().unregisterObject(path());
    m_published = false;
}

QDBusConnection ExportedMenu::connection() const {
    return QDBusConnection(m_busName);
}

bool ExportedMenu::contains(int id) const {
    return id == rootId ? hasMenu() : action(id) != nullptr;
}

QAction* ExportedMenu::action(int id) const {
    return m_actions.value(id);
}

QMenu* ExportedMenu::menuOf(int id) const {
    if (id == rootId)
        return m_menu;
    QAction* item = action(id);
    return item ? item->menu() : nullptr;
}

QVariantMap ExportedMenu::properties(int id, const QStringList& names) const {
    QVariantMap all;
    if (id == rootId) {
        all[QStringLiteral("children-display")] = QStringLiteral("submenu");
    } else if (QAction* item = action(id)) {
        if (item->isSeparator()) {
            all[QStringLiteral("type")] = QStringLiteral("separator");
        } else {
            all[QStringLiteral("type")] = QStringLiteral("standard");
            all[QStringLiteral("label")] = label(item->text());
            if (item->menu())
                all[QStringLiteral("children-display")] = QStringLiteral("submenu");
            if (item->isCheckable()) {
                all[QStringLiteral("toggle-type")] = QStringLiteral("checkmark");
                all[QStringLiteral("toggle-state")] = item->isChecked() ? 1 : 0;
            }
        }
        all[QStringLiteral("enabled")] = item->isEnabled();
        all[QStringLiteral("visible")] = item->isVisible();
    }
    if (names.isEmpty())
        return all;
    QVariantMap asked;
    for (const QString& name : names) {
        if (all.contains(name))
            asked[name] = all[name];
    }
    return asked;
}

QList<int> ExportedMenu::children(int id) {
    QList<int> ids;
    if (QMenu* menu = menuOf(id)) {
        const QList<QAction*> items = menu->actions();
        for (QAction* item : items)
            ids << idOf(item);
    }
    return ids;
}

bool ExportedMenu::itemEvent(int id, const QString& eventId) {
    QAction* item = action(id);
    if (!item)
        return false;
    if (eventId != QLatin1String("clicked") || item->menu() || item->isSeparator() ||
        !item->isEnabled())
        return true;
    // After the host has its answer: "終了" ends the program at once, and a message box a
    // command opens would hold the answer back until it closes.
    QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
    return true;
}

QString ExportedMenu::label(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            shown += QStringLiteral("__");
        } else if (c == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
            if (text.at(i) == QLatin1Char('&')) {
                shown += QLatin1Char('&');
            } else {
                shown += QLatin1Char('_');
                --i;
            }
        } else {
            shown += c;
        }
    }
    return shown;
}

int ExportedMenu::idOf(QAction* item) {
    const auto known = m_ids.constFind(item);
    if (known != m_ids.constEnd())
        return *known;
    const int id = m_nextId++;
    m_ids.insert(item, id);
    m_actions.insert(id, item);
    if (!item->isVisible())
        m_hidden.insert(item);
    if (item->menu())
        watch(item->menu());
    // An action can die without leaving its menu first (its menu dies with it).
    connect(item, &QObject::destroyed, this, [this, item, id] {
        m_ids.remove(item);
        m_actions.remove(id);
        m_hidden.remove(item);
    });
    return id;
}

// The menus are watched, not their actions: a menu hears of every action added to it, taken
// from it or changed in it.
void ExportedMenu::watch(QMenu* menu) {
    menu->installEventFilter(this);
    m_watched << menu;
}

void ExportedMenu::forget() {
    for (const QPointer<QMenu>& menu : std::as_const(m_watched)) {
        if (menu)
            menu->removeEventFilter(this);
    }
    m_watched.clear();
    for (QAction* item : m_ids.keys())
        disconnect(item, &QObject::destroyed, this, nullptr);
    m_ids.clear();
    m_actions.clear();
    m_hidden.clear();
}

void ExportedMenu::changeLayout(int parent) {
    ++m_revision;
    emit layoutUpdated(m_revision, parent);
}

bool ExportedMenu::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ActionAdded && type != QEvent::ActionRemoved &&
        type != QEvent::ActionChanged)
        return QObject::eventFilter(watched, event);
    auto* menu = static_cast<QMenu*>(watched);
    const int parent = menu == m_menu ? rootId : m_ids.value(menu->menuAction(), rootId);
    if (type != QEvent::ActionChanged) {
        changeLayout(parent);
        return false;
    }
    QAction* item = static_cast<QActionEvent*>(event)->action();
    const auto id = m_ids.constFind(item);
    if (id == m_ids.constEnd())
        return false;
    emit itemChanged(*id);
    // Some hosts leave hidden items out of the tree they build, so showing or hiding one is a
    // change of the tree too.
    if (item->isVisible() == m_hidden.contains(item)) {
        if (item->isVisible())
            m_hidden.remove(item);
        else
            m_hidden.insert(item);
        changeLayout(parent);
    }
    return false;
}

#include "exported_menu.moc"
