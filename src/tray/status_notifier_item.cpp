#include "status_notifier_item.h"

#include "exported_menu.h"
#include "item_adaptor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <algorithm>

#include <unistd.h>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

// While the bus is gone: a bus started again at once is found at once, one that stays away
// costs a wake-up a minute.
constexpr int firstRetryMs = 1000;
constexpr int lastRetryMs = 60000;

} // namespace

StatusNotifierItem::StatusNotifierItem(QObject* parent)
    : QObject(parent), m_service(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid())),
      m_menu(new ExportedMenu(this)) {
    registerTrayDBusTypes();
    new ItemAdaptor(this);
    m_reconnect = new QTimer(this);
    m_reconnect->setSingleShot(true);
    connect(m_reconnect, &QTimer::timeout, this, &StatusNotifierItem::reconnect);
    // Without a session bus only the panels of the X11 way can show the icon.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        attach(bus);
}

StatusNotifierItem::~StatusNotifierItem() {
    withdraw();
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    m_icon = icon;
    emit NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& tip) {
    m_tip = tip;
    emit NewToolTip();
    emit NewTitle();
}

void StatusNotifierItem::setMenu(QMenu* menu) {
    m_menu->setMenu(menu);
}

QString StatusNotifierItem::menuPath() const {
    return m_menu->hasMenu() ? ExportedMenu::path() : QString();
}

QDBusObjectPath StatusNotifierItem::menuObjectPath() const {
    const QString path = menuPath();
    return QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path);
}

void StatusNotifierItem::Activate(int x, int y) {
    emit pressed({TrayPress::Button::Left, TrayPress::Kind::Press, {x, y}});
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    emit pressed({TrayPress::Button::Right, TrayPress::Kind::Press, {x, y}});
}

void StatusNotifierItem::setShown(bool shown) {
    m_shown = shown;
    if (shown && m_hostPresent)
        offer();
    else
        withdraw();
}

QDBusConnection StatusNotifierItem::bus() const {
    return QDBusConnection(m_busName);
}

// Watches `bus` for the watcher coming and going, and for the bus itself going away.
void StatusNotifierItem::attach(const QDBusConnection& bus) {
    m_busName = bus.name();
    if (!m_watcher) {
        m_watcher = new QDBusServiceWatcher(watcherService, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this,
                &StatusNotifierItem::watcherAppeared);
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                &StatusNotifierItem::watcherGone);
    } else {
        m_watcher->setConnection(bus);
    }
    // The connection's own word that it has lost the bus; the program goes on without it.
    QDBusConnection(bus).connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                                 QStringLiteral("org.freedesktop.DBus.Local"),
                                 QStringLiteral("Disconnected"), this, SLOT(busGone()));
    m_hostPresent = bus.interface()->isServiceRegistered(watcherService);
}

void StatusNotifierItem::busGone() {
    // What was offered went with the connection; the icon moves to the X11 tray meanwhile.
    watcherGone();
    m_retryMs = firstRetryMs;
    m_reconnect->start(m_retryMs);
}

void StatusNotifierItem::reconnect() {
    // The last connection of the item's own has lost its bus, or never reached one.
    if (m_busName != QDBusConnection::sessionBus().name())
        QDBusConnection::disconnectFromBus(m_busName);
    const QString name = QStringLiteral("tenmado-tray-%1").arg(++m_connections);
    const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    m_busName = name;
    if (!bus.isConnected()) {
        m_retryMs = std::min(m_retryMs * 2, lastRetryMs);
        m_reconnect->start(m_retryMs);
        return;
    }
    attach(bus);
    if (m_hostPresent)
        watcherAppeared();
}

void StatusNotifierItem::watcherAppeared() {
    m_hostPresent = true;
    if (m_shown)
        offer();
    emit hostPresentChanged(true);
}

void StatusNotifierItem::watcherGone() {
    m_hostPresent = false;
    withdraw();
    emit hostPresentChanged(false);
}

void StatusNotifierItem::offer() {
    QDBusConnection bus = this->bus();
    if (!m_exported) {
        // The menu is there before any host can read the item's path to it.
        m_exported = bus.registerObject(itemPath, this, QDBusConnection::ExportAdaptors) &&
                     (!m_menu->hasMenu() || m_menu->publish(bus)) && bus.registerService(m_service);
    }
    if (!m_exported)
        return;
    // A new watcher knows nothing of the items the last one had; each one is told again.
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    bus.call(call, QDBus::NoBlock);
}

// Dropping the name is what tells the watcher and its hosts that the icon is gone.
void StatusNotifierItem::withdraw() {
    if (!m_exported)
        return;
    QDBusConnection bus = this->bus();
    // Asked of a bus that has gone, this fails at once.
    bus.unregisterService(m_service);
    bus.unregisterObject(itemPath);
    m_menu->withdraw();
    m_exported = false;
}
