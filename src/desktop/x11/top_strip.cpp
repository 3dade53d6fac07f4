#include "x11/top_strip.h"

#include "forms/screen.h"
#include "x11/x11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <utility>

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
        // Everything here comes before the bar's first mapping, so the round trips are few:
        // the root's event mask comes back together with the atoms.
        m_root = x11::rootOf(m_id);
        xcb_connection_t* c = x11::connection();
        const auto rootMask = xcb_get_window_attributes(c, m_root);
        x11::internAtoms({"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_CLIENT_LIST",
                          "_NET_WORKAREA", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"});
        m_clientList = x11::atom("_NET_CLIENT_LIST");
        m_workArea = x11::atom("_NET_WORKAREA");
        m_partial = x11::atom("_NET_WM_STRUT_PARTIAL");
        m_full = x11::atom("_NET_WM_STRUT");
        x11::write32(m_id, x11::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                     {x11::atom("_NET_WM_WINDOW_TYPE_DOCK")});
        watchRoot(rootMask);
        QCoreApplication::instance()->installNativeEventFilter(this);
        settle();
    }
    ~TopStrip() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

protected:
    // The strip follows the bar's place on the server, once the window manager has put it
    // there: the toolkit reports a move as soon as it asks for one. Panels that come or go, or
    // change what they keep, change the client list or the work area. A bar that spans other
    // columns than before (the screen's size changed, or the bar went to another monitor) may
    // lie under other panels now.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
            if (static_cast<const xcb_configure_notify_event_t*>(message)->window == m_id)
                placed();
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            if (change->window == m_root && change->atom == m_workArea)
                settle();
            else if (change->window == m_root && change->atom == m_clientList)
                settleLater();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    void watchRoot(xcb_get_window_attributes_cookie_t asked) {
        xcb_connection_t* c = x11::connection();
        auto* reply = xcb_get_window_attributes_reply(c, asked, nullptr);
        const uint32_t mask = (reply ? reply->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        free(reply);
        xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    }

    // The bar on the X server, in its pixels. Both requests share one round trip, and so do
    // any the caller sent just before.
    QRect native() const {
        xcb_connection_t* c = x11::connection();
        const auto asked = xcb_translate_coordinates(c, m_id, m_root, 0, 0);
        const auto askedSize = xcb_get_geometry(c, m_id);
        auto* place = xcb_translate_coordinates_reply(c, asked, nullptr);
        auto* size = xcb_get_geometry_reply(c, askedSize, nullptr);
        const QRect r =
            place && size ? QRect(place->dst_x, place->dst_y, size->width, size->height) : QRect();
        free(place);
        free(size);
        return r;
    }

    // The lowest edge the other clients keep free at the top over the bar's columns. Their
    // struts are asked for all at once; the older, full-width kind only of those without the
    // partial one. A panel that itself lies below the bar's top strip (one that went below
    // the bar) does not push the bar: two such panels would otherwise push each other down
    // the screen for ever.
    int othersTop(const QRect& bar, const std::vector<uint32_t>& clients) const {
        std::vector<std::vector<uint32_t>> struts =
            x11::read32(clients, m_partial, XCB_ATOM_CARDINAL);
        std::vector<xcb_window_t> older;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (struts[i].size() < 12)
                older.push_back(clients[i]);
        }
        const std::vector<std::vector<uint32_t>> full =
            x11::read32(older, m_full, XCB_ATOM_CARDINAL);
        for (size_t i = 0, o = 0; i < clients.size(); ++i) {
            if (struts[i].size() >= 12)
                continue;
            struts[i] = full[o++];
            if (struts[i].size() < 4)
                continue;
            struts[i].resize(12, 0);
            struts[i][topEndX] = UINT32_MAX;
        }
        std::vector<xcb_window_t> above;
        std::vector<int> keeps;
        for (size_t i = 0; i < clients.size(); ++i) {
            const std::vector<uint32_t>& strut = struts[i];
            if (strut.size() < 12 || strut[top] == 0)
                continue;
            const bool over =
                int64_t(strut[topStartX]) <= bar.right() && int64_t(strut[topEndX]) >= bar.left();
            if (over) {
                above.push_back(clients[i]);
                keeps.push_back(int(std::min<uint32_t>(strut[top], 1 << 15)));
            }
        }
        const std::vector<int> tops = topsOf(above);
        int lowest = 0;
        for (size_t i = 0; i < above.size(); ++i) {
            if (tops[i] <= bar.bottom())
                lowest = std::max(lowest, keeps[i]);
        }
        return lowest;
    }

    // Where each window's top edge is on the screen, asked for all at once; windows that are
    // gone count as at the top.
    std::vector<int> topsOf(const std::vector<xcb_window_t>& windows) const {
        xcb_connection_t* c = x11::connection();
        std::vector<xcb_translate_coordinates_cookie_t> asked;
        for (xcb_window_t window : windows)
            asked.push_back(xcb_translate_coordinates(c, window, m_root, 0, 0));
        std::vector<int> tops;
        for (xcb_translate_coordinates_cookie_t cookie : asked) {
            auto* place = xcb_translate_coordinates_reply(c, cookie, nullptr);
            tops.push_back(place ? place->dst_y : 0);
            free(place);
        }
        return tops;
    }

    enum class Others { readAgain, sameIsEnough };

    // A changed work area may be any panel's changed strut; a changed client list that holds
    // the same other windows as at the last look changes nothing.
    void settle(Others others = Others::readAgain) {
        const auto clients = x11::ask32(m_root, m_clientList, XCB_ATOM_WINDOW);
        const QRect bar = native();
        std::vector<uint32_t> list = x11::othersAmong(x11::answer32(clients, XCB_ATOM_WINDOW));
        if (bar.isNull())
            return;
        if (others == Others::sameIsEnough && list == m_others)
            return;
        m_others = std::move(list);
        m_columns = {bar.left(), bar.width()};
        // The monitor's own top edge is the highest the bar goes; on the server the screen's
        // corner is where the toolkit has it, and the bar's pixels scale from there.
        const QPoint corner = screen::origin();
        const int wanted = std::max(othersTop(bar, m_others), corner.y());
        if (wanted == bar.top()) {
            reserve(bar);
            return;
        }
        const qreal ratio = m_bar->devicePixelRatioF();
        m_bar->move(m_bar->x(), corner.y() + qRound((wanted - corner.y()) / ratio));
        reserve();
    }

    // The client list changes each time one of the program's own windows is mapped, in the same
    // batch of events as that window's first exposure: read at once, the list and the bar's
    // place would hold back the window's first paint by two round trips.
    void settleLater() {
        if (m_settling)
            return;
        m_settling = true;
        QTimer::singleShot(0, this, [this] {
            m_settling = false;
            settle(Others::sameIsEnough);
        });
    }

    void placed() {
        const QRect bar = native();
        if (bar.isNull())
            return;
        if (std::pair(bar.left(), bar.width()) != m_columns)
            settle();
        else
            reserve(bar);
    }

    void reserve() {
        if (const QRect bar = native(); !bar.isNull())
            reserve(bar);
    }

    void reserve(const QRect& bar) {
        std::vector<uint32_t> strut(12, 0);
        strut[top] = uint32_t(std::max(0, bar.bottom() + 1));
        strut[topStartX] = uint32_t(std::max(0, bar.left()));
        strut[topEndX] = uint32_t(std::max(0, bar.right()));
        if (strut == m_strut)
            return;
        m_strut = strut;
        x11::write32(m_id, m_partial, XCB_ATOM_CARDINAL, strut);
        x11::write32(m_id, m_full, XCB_ATOM_CARDINAL, {0, 0, strut[top], 0});
        xcb_flush(x11::connection());
    }

    QWidget* m_bar;
    xcb_window_t m_id;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_workArea = XCB_ATOM_NONE;
    xcb_atom_t m_partial = XCB_ATOM_NONE;
    xcb_atom_t m_full = XCB_ATOM_NONE;
    std::vector<uint32_t> m_strut;
    std::vector<uint32_t> m_others;
    // The first column and the width of the bar where it last settled.
    std::pair<int, int> m_columns;
    bool m_settling = false;
};

} // namespace

namespace x11 {

void keepTopStrip(QWidget* bar) {
    if (x11::windowOf(bar) == XCB_WINDOW_NONE ||
        bar->findChild<QObject*>(QLatin1String(TopStrip::name), Qt::FindDirectChildrenOnly))
        return;
    new TopStrip(bar);
}

} // namespace x11
