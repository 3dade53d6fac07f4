/*
 * Carries the tray's structs over D-Bus and turns an icon into the raw pixels that one of them
 * holds. The operators of a struct write and read its fields in the same order, because a D-Bus
 * structure has no field names and a value is known by its position alone. Qt finds these
 * operators through its metatype system, so registerTrayDBusTypes has to run before such a value
 * is sent or received. The conversion of an icon touches no bus and needs no registration.
 */
#include "dbus_types.h"

#include <QDBusMetaType>
#include <QIcon>
#include <QImage>

// Goes out as (iiay): the bytes travel as one flat block, so only width and height tell where a
// row ends.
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

// The children travel as variants, each holding an item of the same shape.
QDBusArgument& operator<<(QDBusArgument& out, const MenuLayout& layout) {
    out.beginStructure();
    out << layout.id << layout.properties;
    // The element type is named so that an item without children still writes an empty array of
    // the right type, av. Each child comes back to this operator through its variant, one level
    // deeper.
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
    // A layout read into twice would otherwise keep its old children in front of the new ones.
    layout.children.clear();
    while (!in.atEnd()) {
        QDBusVariant child;
        in >> child;
        // The cast runs this operator again for the child, so the whole tree is read depth first.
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

namespace {

// The generated adaptors name a list by its alias, and the bus looks a method's or a signal's
// types up by the names written there: each alias is made known under its own name too.
template <typename T> void registerType(const char* alias = nullptr) {
    if (alias)
        qRegisterMetaType<T>(alias);
    qDBusRegisterMetaType<T>();
}

} // namespace

void registerTrayDBusTypes() {
    registerType<ItemPixmap>();
    registerType<ItemPixmaps>("ItemPixmaps");
    registerType<ItemToolTip>();
    registerType<MenuLayout>();
    registerType<MenuItemProperties>();
    registerType<MenuItemPropertiesList>("MenuItemPropertiesList");
    registerType<MenuItemPropertyNames>();
    registerType<MenuItemPropertyNamesList>("MenuItemPropertyNamesList");
    registerType<MenuEvent>();
    registerType<MenuEventList>("MenuEventList");
}

ItemPixmaps itemPixmaps(const QIcon& icon) {
    ItemPixmaps result;
    for (int size : {16, 22, 32, 48}) {
        const QImage image =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        // An icon with nothing to draw gives null images, and the result then stays empty.
        if (image.isNull())
            continue;
        // The image's own size counts, as an icon may give a smaller picture than the one asked
        // for.
        ItemPixmap pixmap{image.width(), image.height(), {}};
        pixmap.argb.reserve(image.width() * image.height() * 4);
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                // Added byte by byte, so the order does not depend on the machine: 0x80FF4000
                // becomes 80 FF 40 00.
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
