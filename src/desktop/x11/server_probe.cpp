/*
 * Judges from one trial connection, freed even when it failed, whether a server answers on the
 * display.
 */
#include "x11/server_probe.h"

#include <QtGlobal>

#include <xcb/xcb.h>

namespace x11 {

bool serverReachable() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool reached = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return reached;
}

} // namespace x11
