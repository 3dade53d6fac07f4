#include "x11/top_strip.h"

#include "x11/root_watch.h"
#include "x11/struts.h"
#include "x11/x11.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <utility>

namespace {

using x11::strut::top;
using x11::strut::topX0;
using x11::strut::topX1;

class TopStrip : public QObject {
public:
    static constexpr const char* name = "TopStrip";

    // The strip follows the bar's place on the server, once the window manager has put it
    // there: the toolkit reports a move as soon as it asks for one. Panels that come or go, or
    // change what they keep, change the client list or the work area. A bar that spans other
    // columns than before (the screen's size changed, or the bar went to another monitor) may
    // lie under other panels now.
    TopStrip(QWidget* bar, RootWatch* root)
        : QObject(bar), m_bar(bar), m_id(x11::windowOf(bar)), m_root(root->root()) {
        setObjectName(QLatin1String(name));
        x11::internAtoms({"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_CLIENT_LIST",
                          "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"});
        m_clientList = x11::atom("_NET_CLIENT_LIST");
        m_partial = x11::atom("_NET_WM_STRUT_PARTIAL");
        m_full = x11::atom("_NET_WM_STRUT");
        x11::write32(m_id, x11::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                     {x11::atom("_NET_WM_WINDOW_TYPE_DOCK")});
        connect(root, &RootWatch::configured, this, [this](xcb_window_t window) {
            if (window == m_id)
                placed();
        });
        connect(root, &RootWatch::workAreaChanged, this, [this] { settle(); });
        connect(root, &RootWatch::othersChanged, this, [this] { settle(); });
        settle();
    }

private:
    // The bar on the X server, in its pixels, and the size of the X screen, which struts count
    // from (the root grows and shrinks with RandR). The requests share one round trip, and so
    // do any the caller sent just before.
    QRect native() {
        xcb_connection_t* c = x11::connection();
        const auto asked = xcb_translate_coordinates(c, m_id, m_root, 0, 0);
        const auto askedSize = xcb_get_geometry(c, m_id);
        const auto askedScreen = xcb_get_geometry(c, m_root);
        auto* place = xcb_translate_coordinates_reply(c, asked, nullptr);
        auto* size = xcb_get_geometry_reply(c, askedSize, nullptr);
        auto* screen = xcb_get_geometry_reply(c, askedScreen, nullptr);
        const QRect r =
            place && size ? QRect(place->dst_x, place->dst_y, size->width, size->height) : QRect();
        m_screen = screen ? x11::ScreenSize{screen->width, screen->height} : x11::ScreenSize{};
        free(place);
        free(size);
        free(screen);
        return r;
    }

    // The lowest edge the other clients keep free at the top over the bar's columns. A panel
    // that itself lies below the bar's top strip (one that went below the bar) does not push
    // the bar: two such panels would otherwise push each other down the screen for ever. A
    // strut that leaves no room for the bar above the screen's bottom edge is no panel's true
    // height either, and would push the bar off the screen.
    int othersTop(const QRect& bar, const std::vector<uint32_t>& clients) const {
        const std::vector<std::vector<uint32_t>> struts = x11::strutsOf(clients, m_screen);
        const int64_t tallest = int64_t(m_screen.height) - bar.height();
        std::vector<xcb_window_t> above;
        std::vector<int> keeps;
        for (size_t i = 0; i < clients.size(); ++i) {
            const std::vector<uint32_t>& strut = struts[i];
            if (strut[top] == 0 || int64_t(strut[top]) > tallest)
                continue;
            if (int64_t(strut[topX0]) <= bar.right() && int64_t(strut[topX1]) >= bar.left()) {
                above.push_back(clients[i]);
                keeps.push_back(int(strut[top]));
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

    // A changed work area may be any panel's changed strut.
    void settle() {
        const auto clients = x11::ask32(m_root, m_clientList, XCB_ATOM_WINDOW);
        const QRect bar = native();
        const std::vector<uint32_t> others =
            x11::othersAmong(x11::answer32(clients, XCB_ATOM_WINDOW));
        if (bar.isNull())
            return;
        m_columns = {bar.left(), bar.width()};
        // The monitor's own top edge is the highest the bar goes; on the server the screen's
        // corner is where the toolkit has it, and the bar's pixels scale from there.
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QRect monitor = primary ? primary->geometry() : QRect();
        const QPoint corner = monitor.topLeft();
        const qreal ratio = m_bar->devicePixelRatioF();
        // Never off its monitor, whatever the others keep.
        const int lowest = corner.y() + qRound(monitor.height() * ratio) - bar.height();
        const int wanted =
            std::clamp(othersTop(bar, others), corner.y(), std::max(corner.y(), lowest));
        if (wanted == bar.top()) {
            reserve(bar);
            return;
        }
        m_bar->move(m_bar->x(), corner.y() + qRound((wanted - corner.y()) / ratio));
        reserve();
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
        std::vector<uint32_t> strut(x11::strut::size, 0);
        strut[top] = uint32_t(std::max(0, bar.bottom() + 1));
        strut[topX0] = uint32_t(std::max(0, bar.left()));
        strut[topX1] = uint32_t(std::max(0, bar.right()));
        if (strut == m_strut)
            return;
        m_strut = strut;
        x11::write32(m_id, m_partial, XCB_ATOM_CARDINAL, strut);
        x11::write32(m_id, m_full, XCB_ATOM_CARDINAL, {0, 0, strut[top], 0});
        xcb_flush(x11::connection());
    }

    QWidget* m_bar;
    xcb_window_t m_id;
    xcb_window_t m_root;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_partial = XCB_ATOM_NONE;
    xcb_atom_t m_full = XCB_ATOM_NONE;
    std::vector<uint32_t> m_strut;
    // The first column and the width of the bar where it last settled.
    std::pair<int, int> m_columns;
    x11::ScreenSize m_screen{};
};

} // namespace

namespace x11 {

void keepTopStrip(QWidget* bar) {
    RootWatch* root = RootWatch::instance();
    if (!root || x11::windowOf(bar) == XCB_WINDOW_NONE ||
        bar->findChild<QObject*>(QLatin1String(TopStrip::name), Qt::FindDirectChildrenOnly))
        return;
    new TopStrip(bar, root);
}

} // namespace x11
