/*
 * Shows a QMenu to D-Bus hosts as a tree of numbered items and triggers an item's action when a
 * host reports a click on it. setMenu picks the tree and publish puts it on a bus, in either
 * order. Items get their numbers as the tree is walked; m_ids and m_actions hold the two
 * directions of that mapping, and m_hidden the items last seen invisible. Changes in the menus
 * arrive through eventFilter and leave as signals, with m_revision counting the changes of the
 * tree.
 */
#include "exported_menu.h"

#include "menu_adaptor.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusConnection>
#include <QMenu>

ExportedMenu::ExportedMenu(QObject* parent) : QObject(parent) {
    registerTrayDBusTypes();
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
    // Once published, a further call changes nothing and returns true, whatever bus it is given. A
    // failed registration leaves the flag unset, so a later call tries again.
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
    QDBusConnection(m_busName).unregisterObject(path());
    m_published = false;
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

// Listing the items is what makes them known: until its parent's children have been asked for, an
// item has no id and action() cannot find it.
QList<int> ExportedMenu::children(int id) {
    QList<int> ids;
    if (QMenu* menu = menuOf(id)) {
        const QList<QAction*> items = menu->actions();
        for (QAction* item : items)
            ids << idOf(item);
    }
    return ids;
}

// True means that the item is there, not that something ran: a click on a disabled item or an
// event other than a click is accepted and ignored.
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

// Turns Qt's mnemonic mark & into the menu protocol's _: "&Open" gives "_Open", "A && B" gives "A
// & B", and "a_b" gives "a__b", so that its underscore is shown as one. A lone & at the end stays
// as it is.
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
                // Steps back so that the next turn handles the character after the mark, which may
                // be an underscore to double.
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
    // Numbers only go up, and forget does not start them over, so an id a host kept from an
    // earlier menu does not point at a new item.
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
    // The actions still in m_ids are alive, as a dead one took itself out. Without the disconnect,
    // an action that gets a new id later would run the old handler too when it dies.
    for (QAction* item : m_ids.keys())
        disconnect(item, &QObject::destroyed, this, nullptr);
    m_ids.clear();
    m_actions.clear();
    m_hidden.clear();
}

void ExportedMenu::changeLayout(int parent) {
    ++m_revision;
    emit LayoutUpdated(m_revision, parent);
}

uint ExportedMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                             MenuLayout& layout) {
    if (!known(parentId))
        return 0;
    layout = layoutOf(parentId, recursionDepth, propertyNames);
    return m_revision;
}

MenuItemPropertiesList ExportedMenu::GetGroupProperties(const QList<int>& ids,
                                                        const QStringList& propertyNames) {
    MenuItemPropertiesList found;
    for (int id : ids) {
        // A host asks for items it saw before a change; those it no longer gets.
        if (contains(id))
            found << MenuItemProperties{id, properties(id, propertyNames)};
    }
    return found;
}

QDBusVariant ExportedMenu::GetProperty(int id, const QString& name) {
    if (!known(id))
        return {};
    const QVariantMap found = properties(id, {name});
    if (!found.contains(name)) {
        refuse(QStringLiteral("Menu item %1 has no property %2").arg(id).arg(name));
        return {};
    }
    return QDBusVariant(found.value(name));
}

void ExportedMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    // The root has no action, so itemEvent returns false for it; known then accepts it if there is
    // a menu, and refuses ids that are not there.
    if (!itemEvent(id, eventId))
        known(id);
}

QList<int> ExportedMenu::EventGroup(const MenuEventList& events) {
    QList<int> missing;
    for (const MenuEvent& event : events) {
        if (!itemEvent(event.id, event.eventId))
            missing << event.id;
    }
    // One item found is enough for a normal answer that lists the others, and an empty request is
    // no error.
    if (!events.isEmpty() && missing.size() == events.size())
        refuse(QStringLiteral("None of the menu items is there"));
    return missing;
}

// The items never change on their own while a host shows them: nothing to fetch again.
bool ExportedMenu::AboutToShow(int id) {
    known(id);
    return false;
}

QList<int> ExportedMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    for (int id : ids) {
        if (!contains(id))
            idErrors << id;
    }
    return {};
}

// A depth of 0 gives the item alone and 1 adds its direct children; a negative depth is passed on
// unchanged, so the walk goes down to the last item.
MenuLayout ExportedMenu::layoutOf(int id, int depth, const QStringList& names) {
    MenuLayout layout{id, properties(id, names), {}};
    if (depth == 0)
        return layout;
    for (int child : children(id))
        layout.children << layoutOf(child, depth < 0 ? depth : depth - 1, names);
    return layout;
}

bool ExportedMenu::known(int id) {
    if (contains(id))
        return true;
    refuse(QStringLiteral("No menu item %1").arg(id));
    return false;
}

void ExportedMenu::refuse(const QString& why) {
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, why);
}

bool ExportedMenu::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ActionAdded && type != QEvent::ActionRemoved &&
        type != QEvent::ActionChanged)
        return QObject::eventFilter(watched, event);
    auto* menu = static_cast<QMenu*>(watched);
    // A submenu is looked up by the action that opens it; the main menu, and a submenu whose
    // action has no id, count as the root.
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
    emit ItemsPropertiesUpdated({{*id, properties(*id)}}, {});
    // Some hosts leave hidden items out of the tree they build, so showing or hiding one is a
    // change of the tree too.
    if (item->isVisible() == m_hidden.contains(item)) {
        // The visibility differs from what m_hidden recorded: visible yet listed, or hidden yet
        // not listed. The set is brought up to date so that a later change of the text alone does
        // not count as a change of the tree.
        if (item->isVisible())
            m_hidden.remove(item);
        else
            m_hidden.insert(item);
        changeLayout(parent);
    }
    return false;
}
