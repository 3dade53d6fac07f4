/*
 * Reads the edge space that windows reserve, bringing both kinds of strut property into one layout
 * of twelve numbers. Requests go out first and answers are taken afterwards, each request's
 * cookies tying the two halves together.
 */
#include "x11/struts.h"

#include "x11/x11.h"

#include <algorithm>

namespace x11 {

StrutAsked askStrut(xcb_window_t window) {
    x11::internAtoms({"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"});
    return {ask32(window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL),
            ask32(window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL)};
}

namespace {

std::vector<uint32_t> readStrut(const StrutAsked& asked) {
    std::vector<uint32_t> partial = answer32(asked.partial, XCB_ATOM_CARDINAL);
    // Taken even when the partial kind wins, since a reply nobody collects stays held by the
    // connection.
    const std::vector<uint32_t> full = answer32(asked.full, XCB_ATOM_CARDINAL);
    if (partial.size() >= strut::size) {
        partial.resize(strut::size);
        return partial;
    }
    // An older strut of 0, 0, 30, 0 becomes 30 at the top with columns 0 to UINT32_MAX; a missing
    // one leaves all widths zero.
    std::vector<uint32_t> older(strut::size, 0);
    std::copy_n(full.begin(), std::min<size_t>(full.size(), 4), older.begin());
    for (const int last : {strut::leftY1, strut::rightY1, strut::topX1, strut::bottomX1})
        older[last] = UINT32_MAX;
    return older;
}

} // namespace

std::vector<uint32_t> answerStrut(const StrutAsked& asked, ScreenSize screen) {
    std::vector<uint32_t> strut = readStrut(asked);
    // On a screen 1920 wide, 1919 is kept and 1920 becomes 0.
    for (const int edge : {strut::left, strut::right})
        strut[edge] = strut[edge] < screen.width ? strut[edge] : 0;
    for (const int edge : {strut::top, strut::bottom})
        strut[edge] = strut[edge] < screen.height ? strut[edge] : 0;
    return strut;
}

std::vector<std::vector<uint32_t>> strutsOf(const std::vector<xcb_window_t>& windows,
                                            ScreenSize screen) {
    std::vector<StrutAsked> asked;
    // All requests are sent before the first answer is awaited; results keep the order of the
    // windows, so callers can match them by index.
    for (const xcb_window_t window : windows)
        asked.push_back(askStrut(window));
    std::vector<std::vector<uint32_t>> struts;
    for (const StrutAsked& a : asked)
        struts.push_back(answerStrut(a, screen));
    return struts;
}

} // namespace x11
