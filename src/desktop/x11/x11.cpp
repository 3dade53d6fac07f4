#include "x11/x11.h"

#include <QGuiApplication>
#include <QHash>
#include <QWidget>

#include <algorithm>

namespace x11 {

namespace {

constexpr uint32_t removeState = 0;
constexpr uint32_t addState = 1;
constexpr uint32_t fromApplication = 1;

void requestState(xcb_window_t window, uint32_t action, xcb_atom_t state) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_WM_STATE");
    event.data.data32[0] = action;
    event.data.data32[1] = state;
    event.data.data32[3] = fromApplication;
    xcb_send_event(connection(), 0, rootOf(window),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

// One connection per program, so one table: the atoms known, and those asked for whose
// answers have not been read yet.
struct Atoms {
    QHash<QByteArray, xcb_atom_t> known;
    QHash<QByteArray, xcb_intern_atom_cookie_t> asked;
};
Atoms& atoms() {
    static Atoms table;
    return table;
}

} // namespace

xcb_connection_t* connection() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t windowOf(QWidget* widget) {
    return widget && connection() ? xcb_window_t(widget->winId()) : xcb_window_t(XCB_WINDOW_NONE);
}

void internAtoms(std::initializer_list<const char*> names) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    Atoms& table = atoms();
    for (const char* name : names) {
        const QByteArray key(name);
        if (!table.known.contains(key) && !table.asked.contains(key))
            table.asked.insert(key, xcb_intern_atom(c, 0, uint16_t(key.size()), name));
    }
    xcb_flush(c);
}

xcb_atom_t atom(const char* name) {
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    Atoms& table = atoms();
    const QByteArray key = QByteArray::fromRawData(name, qstrlen(name));
    if (const auto known = table.known.constFind(key); known != table.known.cend())
        return *known;
    if (!table.asked.contains(key))
        internAtoms({name});
    auto* reply = xcb_intern_atom_reply(c, table.asked.take(key), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    if (found != XCB_ATOM_NONE)
        table.known.insert(QByteArray(name), found);
    return found;
}

xcb_window_t rootOf(xcb_window_t window) {
    // A display of one screen, as nearly all are, has one root for every window.
    const xcb_setup_t* setup = xcb_get_setup(connection());
    if (xcb_setup_roots_length(setup) == 1)
        return xcb_setup_roots_iterator(setup).data->root;
    auto* reply = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    return root;
}

xcb_get_property_cookie_t ask32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    return xcb_get_property(connection(), 0, window, property, type, 0, 1024);
}

std::vector<uint32_t> answer32(xcb_get_property_cookie_t asked, xcb_atom_t type) {
    std::vector<uint32_t> values;
    auto* reply = xcb_get_property_reply(connection(), asked, nullptr);
    if (reply && reply->format == 32 && reply->type == type) {
        const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(first, first + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

std::vector<uint32_t> read32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    return answer32(ask32(window, property, type), type);
}

std::vector<std::vector<uint32_t>> read32(const std::vector<xcb_window_t>& windows,
                                          xcb_atom_t property, xcb_atom_t type) {
    std::vector<xcb_get_property_cookie_t> asked;
    asked.reserve(windows.size());
    for (xcb_window_t window : windows)
        asked.push_back(ask32(window, property, type));
    std::vector<std::vector<uint32_t>> values;
    values.reserve(windows.size());
    for (xcb_get_property_cookie_t cookie : asked)
        values.push_back(answer32(cookie, type));
    return values;
}

void write32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::vector<uint32_t>& values) {
    xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window, property, type, 32,
                        uint32_t(values.size()), values.data());
}

std::vector<uint32_t> othersAmong(std::vector<uint32_t> windows) {
    const xcb_setup_t* setup = xcb_get_setup(connection());
    std::erase_if(windows, [setup](uint32_t window) {
        return (window & ~setup->resource_id_mask) == setup->resource_id_base;
    });
    std::ranges::sort(windows);
    return windows;
}

namespace {

// The states the program asked for, window by window.
std::vector<xcb_atom_t>& askedStates(xcb_window_t window) {
    static QHash<xcb_window_t, std::vector<xcb_atom_t>> asked;
    return asked[window];
}

// `states` with the `remove` ones taken out and the `add` ones in, each once.
void merge(std::vector<xcb_atom_t>& states, const std::vector<xcb_atom_t>& add,
           const std::vector<xcb_atom_t>& remove) {
    std::erase_if(states, [&](xcb_atom_t a) {
        return std::ranges::count(remove, a) || std::ranges::count(add, a);
    });
    states.insert(states.end(), add.begin(), add.end());
}

} // namespace

// Qt merges its own states into what the property holds when it maps the window, so what is
// written here before the mapping stays.
void changeState(xcb_window_t window, const std::vector<xcb_atom_t>& add,
                 const std::vector<xcb_atom_t>& remove) {
    const xcb_atom_t state = atom("_NET_WM_STATE");
    if (state == XCB_ATOM_NONE)
        return;
    merge(askedStates(window), add, remove);
    // Whether the window is mapped and what the property holds, in one round trip.
    xcb_connection_t* c = connection();
    const auto attributes = xcb_get_window_attributes(c, window);
    const auto held = ask32(window, state, XCB_ATOM_ATOM);
    auto* shown = xcb_get_window_attributes_reply(c, attributes, nullptr);
    const bool mapped = shown && shown->map_state != XCB_MAP_STATE_UNMAPPED;
    free(shown);
    std::vector<uint32_t> states = answer32(held, XCB_ATOM_ATOM);
    if (mapped) {
        for (xcb_atom_t a : remove)
            requestState(window, removeState, a);
        for (xcb_atom_t a : add)
            requestState(window, addState, a);
    } else {
        merge(states, add, remove);
        write32(window, state, XCB_ATOM_ATOM, states);
    }
    xcb_flush(connection());
}

// A window manager drops the state of a window it withdraws, so a window that is not mapped
// holds no state but what the program gave it: the property is written whole, without the
// round trip of reading it first, which would hold the mapping back while the server is busy.
void giveStatesBeforeMapping(xcb_window_t window, const std::vector<xcb_atom_t>& add) {
    const xcb_atom_t state = atom("_NET_WM_STATE");
    if (state == XCB_ATOM_NONE)
        return;
    merge(askedStates(window), add, {});
    write32(window, state, XCB_ATOM_ATOM, askedStates(window));
}

} // namespace x11
