#include "status_notifier_item.h"

#include "exported_menu.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QImage>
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

// One picture of the icon: its size and its pixels as ARGB, most significant byte first.
struct ItemPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using ItemPixmaps = QList<ItemPixmap>;

struct ItemToolTip {
    QString iconName;
    ItemPixmaps pixmaps;
    QString title;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(ItemPixmap)
Q_DECLARE_METATYPE(ItemToolTip)

namespace {

QDBusArgument& operator<<(QDBusArgument& out, const ItemPixmap& pixmap) {
    out.beginStructure();
    out << pixmap.width << pixmap.height << pixmap.argb;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ItemPixmap& pixmap) {
    in.beginStructure();
    in >> pixmap.width >> pixmap.height >> pixmap.argb;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const ItemToolTip& tip) {
    out.beginStructure();
    out << tip.iconName << tip.pixmaps << tip.title << tip.text;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ItemToolTip& tip) {
    in.beginStructure();
    in >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    in.endStructure();
    return in;
}

ItemPixmaps pixmapsOf(const QIcon& icon) {
    ItemPixmaps result;
    for (int size : {16, 22, 32, 48}) {
        const QImage image =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        ItemPixmap pixmap{image.width(), image.height(), {}};
        pixmap.argb.reserve(image.width() * image.height() * 4);
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                pixmap.argb.append(char(qAlpha(p)));
                pixmap.argb.append(char(qRed(p)));
                pixmap.argb.append(char(qGreen(p)));
                pixmap.argb.append(char(qBlue(p)));
            }
        }
        result << pixmap;
    }
    return result;
}

// The item's face on the bus. A host that asks the item for the menu (Activate, ContextMenu)
// gets the program's own menu at the pointer, as every press opens it; a host that draws the
// item's menu itself draws the same menu from the bus.
class ItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(ItemPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ iconName)
    Q_PROPERTY(ItemPixmaps OverlayIconPixmap READ nothing)
    Q_PROPERTY(QString AttentionIconName READ iconName)
    Q_PROPERTY(ItemPixmaps AttentionIconPixmap READ nothing)
    Q_PROPERTY(QString AttentionMovieName READ iconName)
    Q_PROPERTY(ItemToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit ItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), m_item(item) {
        setAutoRelaySignals(true);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tenmado"); }
    // Hosts that show no tool tip show the title instead; both say the same.
    QString title() const { return m_item->toolTip(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return {}; }
    ItemPixmaps iconPixmap() const { return pixmapsOf(m_item->icon()); }
    ItemPixmaps nothing() const { return {}; }
    ItemToolTip toolTip() const { return {{}, {}, m_item->toolTip(), {}}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const {
        const QString path = m_item->menuPath();
        return QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path);
    }

public slots:
    void Activate(int x, int y) {
        emit m_item->pressed({TrayPress::Button::Left, TrayPress::Kind::Press, {x, y}});
    }
    void ContextMenu(int x, int y) {
        emit m_item->pressed({TrayPress::Button::Right, TrayPress::Kind::Press, {x, y}});
    }
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString&) {}

signals:
    void NewIcon();
    void NewToolTip();
    void NewTitle();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* m_item;
};

} // namespace

StatusNotifierItem::StatusNotifierItem(QObject* parent)
    : QObject(parent), m_service(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid())),
      m_menu(new ExportedMenu(this)) {
    qDBusRegisterMetaType<ItemPixmap>();
    qDBusRegisterMetaType<ItemPixmaps>();
    qDBusRegisterMetaType<ItemToolTip>();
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

#include "status_notifier_item.moc"
