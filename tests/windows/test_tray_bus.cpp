/*
 * Exercises the tray icon over a real session bus, with item and host in one process and on one
 * thread. Before each test, init publishes a watcher, builds a small menu and shows an icon that
 * must register itself. The tests then send method calls through ask, which keeps the event loop
 * turning until the answer arrives, and unpack the replies with helpers that also report the wire
 * signature. Signals from the item are gathered in logs that must be connected before the change
 * that causes them. cleanup takes everything down again, so no test sees another's menu or
 * registrations.
 */
#include "dbus_types.h"
#include "tray/tray_icon.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

// The host finds the item by these strings alone, so they must match character for character what
// the tray exports; otherwise the calls end in errors instead of values.
const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

} // namespace

// What a panel's watcher is told: the names of the items that offer themselves.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
public:
    // Duplicates are kept on purpose: an item that registers twice shows up as two equal entries,
    // which the last test counts.
    QStringList registered;

public slots:
    // Qt exports the slot under its C++ name, so renaming it would take the method off the bus.
    // The interface comes from the class info above.
    void RegisterStatusNotifierItem(const QString& service) { registered << service; }
};

// The bus's signals as they arrive.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so last() is the newest signal.
    QList<QDBusMessage> messages;

public slots:
    // listen connects to this slot by its text signature, so the name and the QDBusMessage
    // parameter must stay in step with the string there. Taking the whole message keeps the
    // signature available to the tests.
    void record(const QDBusMessage& message) { messages << message; }
};

// The tray icon's two faces on a private session bus, as a host sees them: the item's
// properties and presses, and the menu's tree, events and signals. The host here is a
// connection of the test's own, so every call really crosses the bus.
class TrayBusTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase and cleanupTestCase once for the whole run, and init and cleanup
    // around each of the test slots below.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void itemAnswersWhatAHostReads();
    void hostPressesArriveAsTypedPresses();
    void layoutIsTheMenuAsDeepAsAsked();
    void unknownItemsAreRefused();
    void clickRunsTheActionAfterTheAnswerAndReportsTheNewMark();
    void eventGroupNamesTheMissingItems();
    void aboutToShowNeverAsksForAFreshFetch();
    void aChangedMenuSaysItsLayoutChanged();
    void itemOffersItselfAgainToAWatcherThatComesBack();

private:
    QDBusMessage ask(const QString& path, const QString& interface, const QString& method,
                     const QVariantList& arguments = {});
    QVariant property(const QString& name);
    QString itemService() const;
    void listen(const QString& path, const QString& interface, const QString& name, SignalLog& log);

    // QDBusConnection has no default constructor, so the member begins as an unconnected one and
    // gets its real connection in initTestCase.
    QDBusConnection m_host{QString()};
    std::unique_ptr<Watcher> m_watcher;
    // The tray is handed a bare pointer to this menu. Members are destroyed in reverse order, so
    // the tray declared after it goes first.
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<TrayIcon> m_tray;
    // The three actions belong to the menus that created them; the pointers are good from init
    // until cleanup resets m_menu.
    QAction* m_front = nullptr;
    QAction* m_eyes = nullptr;
    QAction* m_end = nullptr;
};

void TrayBusTest::initTestCase() {
    // A failure here makes Qt Test skip the test functions, so a missing bus gives one clear
    // message.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "needs a session bus of its own: run it under dbus-run-session");
    // Qt can marshal custom structures only after their types are registered, so this comes before
    // any call that carries them.
    registerTrayDBusTypes();
    // A connection with its own name is separate from sessionBus(), which gives the host its own
    // address on the bus.
    m_host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));
    QVERIFY(m_host.isConnected());
}

void TrayBusTest::init() {
    m_watcher = std::make_unique<Watcher>();
    // The object is exported before the name is taken, so whoever sees the name appear can already
    // call the object behind it.
    QVERIFY(m_host.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher.get(),
                                  QDBusConnection::ExportAllSlots));
    QVERIFY(m_host.registerService(watcherName));

    m_menu = std::make_unique<QMenu>(QStringLiteral("常駐"));
    // The fixture covers the cases the menu tests need: a submenu with a checkable child, a
    // checkable item whose text holds a literal underscore, a separator, and an item with a Qt
    // mnemonic.
    QMenu* view = m_menu->addMenu(QStringLiteral("表示"));
    m_front = view->addAction(QStringLiteral("前面"));
    m_front->setCheckable(true);
    m_eyes = m_menu->addAction(QStringLiteral("目玉_表示"));
    m_eyes->setCheckable(true);
    m_menu->addSeparator();
    m_end = m_menu->addAction(QStringLiteral("&End"));

    m_tray = std::make_unique<TrayIcon>();
    m_tray->setContextMenu(m_menu.get());
    QPixmap face(16, 16);
    // Three different channel values make a wrong byte order visible; the fill is opaque, so alpha
    // is 0xff.
    face.fill(QColor(0x11, 0x22, 0x33));
    m_tray->show(QIcon(face), QStringLiteral("Tenmado Ver1.5"));
    // Registration crosses the bus, so this spins the event loop until it arrives. Tests therefore
    // start with exactly one entry in the list.
    QTRY_COMPARE(m_watcher->registered, QStringList{itemService()});
}

void TrayBusTest::cleanup() {
    // The order matters: the tray goes before the menu it points to, and the watcher is taken off
    // the bus before it is deleted.
    m_tray.reset();
    m_menu.reset();
    m_host.unregisterService(watcherName);
    m_host.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    m_watcher.reset();
}

void TrayBusTest::cleanupTestCase() {
    // This gives up the name "host"; the connection itself closes once the last QDBusConnection
    // referring to it, such as m_host, is gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
}

QString TrayBusTest::itemService() const {
    // The process id can be taken from this process because the item runs in it too. Process 4321
    // would give org.kde.StatusNotifierItem-4321-1.
    return QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid());
}

// The item lives on this thread: a blocking call would hold up its own answer.
QDBusMessage TrayBusTest::ask(const QString& path, const QString& interface, const QString& method,
                              const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(itemService(), path, interface, method);
    call.setArguments(arguments);
    // The call times out after 5 seconds, before the 10 second wait below, so an item that does
    // not answer normally yields an error reply. Should the wait run out first, the empty message
    // has type InvalidMessage, which also fails a check for ReplyMessage.
    QDBusPendingCall pending = m_host.asyncCall(call, 5000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000))
        return {};
    return pending.reply();
}

QVariant TrayBusTest::property(const QString& name) {
    // Properties.Get answers with a single variant, which is unwrapped here. An error gives an
    // invalid QVariant, so a comparison with an expected value fails.
    const QDBusMessage reply = ask(itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("Get"), {itemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

void TrayBusTest::listen(const QString& path, const QString& interface, const QString& name,
                         SignalLog& log) {
    QVERIFY(m_host.connect(itemService(), path, interface, name, &log, SLOT(record(QDBusMessage))));
}

// A property of a structured type as it travels, with the signature of its bus type.
template <typename T> static T structured(const QVariant& value, QString* signature) {
    // The signature is read before the cast, because currentSignature describes the element at the
    // reading position and the cast moves past it.
    const auto argument = value.value<QDBusArgument>();
    *signature = argument.currentSignature();
    return qdbus_cast<T>(argument);
}

void TrayBusTest::itemAnswersWhatAHostReads() {
    QCOMPARE(property("Category"), QVariant("ApplicationStatus"));
    QCOMPARE(property("Id"), QVariant("tenmado"));
    QCOMPARE(property("Status"), QVariant("Active"));
    QCOMPARE(property("Title"), QVariant("Tenmado Ver1.5"));
    QCOMPARE(property("ItemIsMenu"), QVariant(false));
    QCOMPARE(property("Menu").value<QDBusObjectPath>().path(), menuPath);

    QString signature;
    const auto tip = structured<ItemToolTip>(property("ToolTip"), &signature);
    QCOMPARE(signature, QStringLiteral("(sa(iiay)ss)"));
    QCOMPARE(tip.title, QStringLiteral("Tenmado Ver1.5"));

    const auto pixmaps = structured<ItemPixmaps>(property("IconPixmap"), &signature);
    QCOMPARE(signature, QStringLiteral("a(iiay)"));
    QVERIFY(!pixmaps.isEmpty());
    for (const ItemPixmap& pixmap : pixmaps) {
        // Four bytes a pixel with no row padding: 16 by 16 gives 1024. Converting the width first
        // makes the whole product qsizetype, the type size() returns and QCOMPARE needs on both
        // sides.
        QCOMPARE(pixmap.argb.size(), qsizetype(pixmap.width) * pixmap.height * 4);
        // Alpha first, then red, green, blue, whatever the machine's own byte order.
        QCOMPARE(pixmap.argb.left(4), QByteArray("\xff\x11\x22\x33"));
    }
    // An empty array still carries its element type on the bus, so the signature is checked even
    // with no overlay.
    QVERIFY(structured<ItemPixmaps>(property("OverlayIconPixmap"), &signature).isEmpty());
    QCOMPARE(signature, QStringLiteral("a(iiay)"));
}

void TrayBusTest::hostPressesArriveAsTypedPresses() {
    QSignalSpy pressed(m_tray.get(), &TrayIcon::pressed);
    QCOMPARE(ask(itemPath, itemInterface, "Activate", {10, 20}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(ask(itemPath, itemInterface, "ContextMenu", {30, 740}).type(),
             QDBusMessage::ReplyMessage);
    // The middle button and the wheel mean nothing here, but are answered.
    QCOMPARE(ask(itemPath, itemInterface, "SecondaryActivate", {1, 2}).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(ask(itemPath, itemInterface, "Scroll", {120, "vertical"}).type(),
             QDBusMessage::ReplyMessage);
    // There is no waiting here: both presses must have been emitted by the time the four answers
    // are in, and the last two calls must have added none.
    QCOMPARE(pressed.size(), 2);
    using Button = TrayPress::Button;
    using Kind = TrayPress::Kind;
    // The first index picks the emission, the second the signal's argument.
    QCOMPARE(pressed.at(0).at(0).value<TrayPress>(),
             (TrayPress{Button::Left, Kind::Press, {10, 20}}));
    QCOMPARE(pressed.at(1).at(0).value<TrayPress>(),
             (TrayPress{Button::Right, Kind::Press, {30, 740}}));
}

// Each child of `layout` as its label, "-" for a separator, with a submenu's after it.
static QStringList labels(const MenuLayout& layout) {
    QStringList result;
    for (const MenuLayout& child : layout.children) {
        // Separators are told by their type and skipped before the label is read.
        if (child.properties.value("type") == "separator") {
            result << "-";
            continue;
        }
        result << child.properties.value("label").toString();
        // The submenu's labels are joined into one bracketed entry, so "表示" holding "前面" becomes
        // two entries, "表示" and "[前面]". A submenu whose children were cut off by the depth gives
        // "[]".
        if (child.properties.value("children-display") == "submenu")
            result << "[" + labels(child).join(' ') + "]";
    }
    return result;
}

static MenuLayout layoutOf(const QDBusMessage& reply, QString* signature) {
    // GetLayout answers with the revision first and the layout second, hence index 1.
    const auto argument = reply.arguments().value(1).value<QDBusArgument>();
    *signature = argument.currentSignature();
    return qdbus_cast<MenuLayout>(argument);
}

void TrayBusTest::layoutIsTheMenuAsDeepAsAsked() {
    // Id 0 is the root, depth -1 asks for all levels, and an empty name list asks for all
    // properties.
    QDBusMessage reply = ask(menuPath, menuInterface, "GetLayout", {0, -1, QStringList()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QVERIFY(reply.arguments().value(0).toUInt() > 0);
    QString signature;
    const MenuLayout whole = layoutOf(reply, &signature);
    QCOMPARE(signature, QStringLiteral("(ia{sv}av)"));
    QCOMPARE(whole.id, 0);
    // In dbusmenu labels an underscore marks the mnemonic. Qt's "&End" therefore travels as
    // "_End", and the literal underscore in "目玉_表示" is doubled.
    QCOMPARE(labels(whole), (QStringList{"表示", "[前面]", "目玉__表示", "-", "_End"}));
    const QVariantMap eyes = whole.children.at(1).properties;
    QCOMPARE(eyes.value("toggle-type"), QVariant("checkmark"));
    QCOMPARE(eyes.value("toggle-state"), QVariant(0));
    QCOMPARE(eyes.value("enabled"), QVariant(true));

    // One level: the submenu is there, its items are not; only the names asked come back.
    reply = ask(menuPath, menuInterface, "GetLayout", {0, 1, QStringList{"label"}});
    const MenuLayout top = layoutOf(reply, &signature);
    // The submenu, the checkable item, the separator and the end item make four.
    QCOMPARE(top.children.size(), 4);
    QVERIFY(top.children.at(0).children.isEmpty());
    QCOMPARE(top.children.at(0).properties, (QVariantMap{{"label", "表示"}}));

    // A subtree, by the id the whole layout gave.
    const int view = whole.children.at(0).id;
    reply = ask(menuPath, menuInterface, "GetLayout", {view, -1, QStringList()});
    // The requested item is the root of the answer and labels lists only what lies below it, so
    // its own label is absent.
    QCOMPARE(labels(layoutOf(reply, &signature)), QStringList{"前面"});

    // Unlike GetProperty, the group call leaves out an id it does not know: of view and 1000, only
    // view comes back.
    reply = ask(menuPath, menuInterface, "GetGroupProperties",
                {QVariant::fromValue(QList<int>{view, 1000}), QStringList{"label"}});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const auto found =
        qdbus_cast<MenuItemPropertiesList>(reply.arguments().value(0).value<QDBusArgument>());
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).id, view);
    QCOMPARE(found.at(0).properties, (QVariantMap{{"label", "表示"}}));

    reply = ask(menuPath, menuInterface, "GetProperty", {view, "label"});
    QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant(), QVariant("表示"));

    const QDBusMessage version =
        ask(menuPath, "org.freedesktop.DBus.Properties", "Get", {menuInterface, "Version"});
    QCOMPARE(version.arguments().value(0).value<QDBusVariant>().variant(), QVariant(3u));
}

void TrayBusTest::unknownItemsAreRefused() {
    // Covers both an unknown id and, in the third row, an existing item asked for a property it
    // lacks. The 0u matters: the event's timestamp is an unsigned integer on the bus, and a plain
    // 0 would change the call's signature.
    const QList<QPair<QString, QVariantList>> calls = {
        {"GetLayout", {1000, -1, QStringList()}},
        {"GetProperty", {1000, "label"}},
        {"GetProperty", {0, "no-such-property"}},
        {"Event", {1000, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u}},
        {"AboutToShow", {1000}},
    };
    for (const auto& [method, arguments] : calls) {
        const QDBusMessage reply = ask(menuPath, menuInterface, method, arguments);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    }
}

// Searches depth first by the label as it travels, with underscores already converted. 0 can mean
// "not found" because it is the root's id and no child has it; callers check for it.
static int idOf(const MenuLayout& layout, const QString& label) {
    for (const MenuLayout& child : layout.children) {
        if (child.properties.value("label") == label)
            return child.id;
        if (const int id = idOf(child, label))
            return id;
    }
    return 0;
}

void TrayBusTest::clickRunsTheActionAfterTheAnswerAndReportsTheNewMark() {
    QString signature;
    const MenuLayout whole =
        layoutOf(ask(menuPath, menuInterface, "GetLayout", {0, -1, QStringList()}), &signature);
    const int eyes = idOf(whole, "目玉__表示");
    QVERIFY(eyes);
    SignalLog updates;
    // Connected before the click, so the update cannot go by unheard.
    listen(menuPath, menuInterface, "ItemsPropertiesUpdated", updates);
    QSignalSpy triggered(m_eyes, &QAction::triggered);

    // Pointing at an item chooses nothing.
    QCOMPARE(ask(menuPath, menuInterface, "Event",
                 {eyes, "hovered", QVariant::fromValue(QDBusVariant(0)), 0u})
                 .type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(ask(menuPath, menuInterface, "Event",
                 {eyes, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u})
                 .type(),
             QDBusMessage::ReplyMessage);
    // The answer may come before the action runs, so this waits. A count of exactly one also shows
    // that the hover triggered nothing, and the item, unchecked at first, is now checked.
    QTRY_COMPARE(triggered.size(), 1);
    QVERIFY(m_eyes->isChecked());

    QTRY_VERIFY(!updates.messages.isEmpty());
    const QDBusMessage update = updates.messages.last();
    // Two lists: items with changed properties, then items with removed ones. Only the clicked
    // item may be in the first, its toggle-state gone from 0 to 1.
    QCOMPARE(update.signature(), QStringLiteral("a(ia{sv})a(ias)"));
    const auto changed =
        qdbus_cast<MenuItemPropertiesList>(update.arguments().value(0).value<QDBusArgument>());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).id, eyes);
    QCOMPARE(changed.at(0).properties.value("toggle-state"), QVariant(1));
}

void TrayBusTest::eventGroupNamesTheMissingItems() {
    QString signature;
    const MenuLayout whole =
        layoutOf(ask(menuPath, menuInterface, "GetLayout", {0, -1, QStringList()}), &signature);
    const int front = idOf(whole, "前面");
    QVERIFY(front);
    QSignalSpy triggered(m_front, &QAction::triggered);
    // One known and one unknown id in the same call: the known one must still be triggered, and
    // the unknown one comes back in the list of missing ids.
    const MenuEventList events = {{front, "clicked", QDBusVariant(0), 0},
                                  {1000, "clicked", QDBusVariant(0), 0}};
    QDBusMessage reply = ask(menuPath, menuInterface, "EventGroup", {QVariant::fromValue(events)});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{1000});
    QTRY_COMPARE(triggered.size(), 1);

    // Not one of them there: the whole call is refused.
    reply = ask(menuPath, menuInterface, "EventGroup",
                {QVariant::fromValue(MenuEventList{{1000, "clicked", QDBusVariant(0), 0}})});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
}

void TrayBusTest::aboutToShowNeverAsksForAFreshFetch() {
    QDBusMessage reply = ask(menuPath, menuInterface, "AboutToShow", {0});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // False tells the host that the layout it holds is still good.
    QCOMPARE(reply.arguments().value(0), QVariant(false));

    reply = ask(menuPath, menuInterface, "AboutToShowGroup",
                {QVariant::fromValue(QList<int>{0, 1000})});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The first list names menus that need fetching again, the second ids that were not found. The
    // root is in neither.
    QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>());
    QCOMPARE(qdbus_cast<QList<int>>(reply.arguments().value(1)), QList<int>{1000});
}

void TrayBusTest::aChangedMenuSaysItsLayoutChanged() {
    // Changes are told of the items a host has seen.
    const uint before = ask(menuPath, menuInterface, "GetLayout", {0, -1, QStringList()})
                            .arguments()
                            .value(0)
                            .toUInt();
    // Both logs are connected before the item is hidden, since the one change must bring both
    // signals.
    SignalLog layouts;
    listen(menuPath, menuInterface, "LayoutUpdated", layouts);
    SignalLog updates;
    listen(menuPath, menuInterface, "ItemsPropertiesUpdated", updates);

    m_end->setVisible(false);
    QTRY_VERIFY(!layouts.messages.isEmpty());
    const QDBusMessage changed = layouts.messages.last();
    QCOMPARE(changed.signature(), QStringLiteral("ui"));
    const uint revision = changed.arguments().value(0).toUInt();
    QVERIFY(revision > before);
    // The second argument is the parent whose layout changed; 0 means the whole tree.
    QCOMPARE(changed.arguments().value(1), QVariant(0));
    QTRY_VERIFY(!updates.messages.isEmpty());
    // Depth 0 fetches just the root, enough to read the revision. It must equal the one announced,
    // so a host can tell that its fetch is up to date.
    QCOMPARE(ask(menuPath, menuInterface, "GetLayout", {0, 0, QStringList()})
                 .arguments()
                 .value(0)
                 .toUInt(),
             revision);
}

void TrayBusTest::itemOffersItselfAgainToAWatcherThatComesBack() {
    // Blocking questions are fine here, because the bus daemon answers them and not the item on
    // this thread.
    QDBusConnectionInterface* bus = m_host.interface();
    QVERIFY(bus->isServiceRegistered(itemService()));
    // A watcher that goes takes the item's place with it: the item gives up its name.
    QVERIFY(m_host.unregisterService(watcherName));
    QTRY_VERIFY(!bus->isServiceRegistered(itemService()).value());
    QVERIFY(m_host.registerService(watcherName));
    // Only the name went away; the watcher object stayed exported and kept its list. The first
    // entry dates from init, the second from the name's return.
    QTRY_COMPARE(m_watcher->registered, (QStringList{itemService(), itemService()}));
    QVERIFY(bus->isServiceRegistered(itemService()));
    // Having the name back is not enough: the item's object must answer under it again.
    QCOMPARE(property("Menu").value<QDBusObjectPath>().path(), menuPath);
}

// The tests need a QApplication for QMenu and QPixmap, which this main creates when Qt Widgets is
// in use. The moc output is included below because the Q_OBJECT classes are defined in a source
// file, not a header.
QTEST_MAIN(TrayBusTest)
#include "test_tray_bus.moc"
