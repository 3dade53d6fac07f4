/*
 * Docks a bar at the top of an X11 screen and keeps its space reserved. settle() reads the struts
 * of the other listed clients, moves the bar below the deepest one over its columns, then calls
 * reserve(), which publishes the bar's own strut. Changes to the root's client list or work area
 * lead to settle(); moves and resizes of the bar lead to reserve() alone. Places are measured in
 * server pixels, and only the move itself is converted to the toolkit's units. The object is the
 * bar's child and is deleted with it.
 */
#include "desktop/top_strip.h"

#include "desktop/x11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the start and end of each along its
// edge.
constexpr int top = 2;
constexpr int topStartX = 8;
constexpr int topEndX = 9;

class TopStrip : public QObject, public QAbstractNativeEventFilter {
public:
    static constexpr const char* name = "TopStrip";

    explicit TopStrip(QWidget* bar) : QObject(bar), m_bar(bar), m_id(x11::windowOf(bar)) {
        setObjectName(QLatin1String(name));
        x11::write32(m_id, x11::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                     {x11::atom("_NET_WM_WINDOW_TYPE_DOCK")});
        m_root = x11::rootOf(m_id);
        watchRoot();
        bar->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
        settle();
    }
    ~TopStrip() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            reserve();
        return false;
    }

    // Panels that come or go, or change what they keep, change the client list or the work
    // area.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window == m_root && (change->atom == x11::atom("_NET_CLIENT_LIST") ||
                                         change->atom == x11::atom("_NET_WORKAREA")))
            settle();
        return false;
    }

private:
    void watchRoot() {
        xcb_connection_t* c = x11::connection();
        auto* reply =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr);
        // Setting the mask replaces all that this connection has selected on the root, so the bits
        // already there are carried over.
        const uint32_t mask = (reply ? reply->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        free(reply);
        xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    }

    // The bar on the X server, in its pixels.
    QRect native() const {
        xcb_connection_t* c = x11::connection();
        // A window manager may put the bar inside a frame, and its own x and y would then be
        // relative to that; translating to the root gives the true place.
        auto* place = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, m_id, m_root, 0, 0), nullptr);
        auto* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, m_id), nullptr);
        const QRect r =
            place && size ? QRect(place->dst_x, place->dst_y, size->width, size->height) : QRect();
        free(place);
        free(size);
        return r;
    }

    // The lowest edge other windows keep free at the top over the bar's columns.
    int othersTop(const QRect& bar) const {
        const xcb_atom_t partial = x11::atom("_NET_WM_STRUT_PARTIAL");
        const xcb_atom_t full = x11::atom("_NET_WM_STRUT");
        int lowest = 0;
        for (uint32_t client :
             x11::read32(m_root, x11::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
            if (client == m_id)
                continue;
            std::vector<uint32_t> strut = x11::read32(client, partial, XCB_ATOM_CARDINAL);
            // Without the twelve-value form the older four-value one is used. It names no columns,
            // so 0 to UINT32_MAX makes it span the whole width.
            if (strut.size() < 12) {
                strut = x11::read32(client, full, XCB_ATOM_CARDINAL);
                if (strut.size() < 4)
                    continue;
                strut.resize(12, 0);
                strut[topEndX] = UINT32_MAX;
            }
            // Compared as 64-bit, since UINT32_MAX would become -1 as an int. Both ends are
            // inclusive: a panel over columns 0 to 1919 misses a bar starting at 1920.
            const bool over =
                int64_t(strut[topStartX]) <= bar.right() && int64_t(strut[topEndX]) >= bar.left();
            if (over)
                lowest = std::max(lowest, int(std::min<uint32_t>(strut[top], 1 << 15)));
        }
        return lowest;
    }

    void settle() {
        const QRect bar = native();
        if (bar.isNull())
            return;
        const int wanted = othersTop(bar);
        if (wanted != bar.top()) {
            // From server pixels to toolkit units: wanted 48 at ratio 2 moves the bar to y 24.
            const qreal ratio = m_bar->devicePixelRatioF();
            m_bar->move(m_bar->x(), qRound(wanted / ratio));
        }
        reserve();
    }

    void reserve() {
        const QRect bar = native();
        if (bar.isNull())
            return;
        std::vector<uint32_t> strut(12, 0);
        // bottom() is the last row inside: a bar at y 24, 30 high, has bottom 53 and reserves 54,
        // the space above it included.
        strut[top] = uint32_t(std::max(0, bar.bottom() + 1));
        strut[topStartX] = uint32_t(std::max(0, bar.left()));
        strut[topEndX] = uint32_t(std::max(0, bar.right()));
        // Writing the strut can change the work area, which leads to settle() again; stopping at
        // an equal strut ends that circle.
        if (strut == m_strut)
            return;
        m_strut = strut;
        x11::write32(m_id, x11::atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, strut);
        x11::write32(m_id, x11::atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, {0, 0, strut[top], 0});
        xcb_flush(x11::connection());
    }

    QWidget* m_bar;
    xcb_window_t m_id;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::vector<uint32_t> m_strut;
};

} // namespace

namespace shell {

void keepTopStrip(QWidget* bar) {
    // A second call for the same bar finds the existing child by its name and adds nothing.
    if (x11::windowOf(bar) == XCB_WINDOW_NONE ||
        bar->findChild<QObject*>(QLatin1String(TopStrip::name), Qt::FindDirectChildrenOnly))
        return;
    new TopStrip(bar);
}

} // namespace shell
