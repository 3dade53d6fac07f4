/*
 * Reads the session's environment and tries a short-lived connection to tell which display servers
 * are on offer.
 */
#include "x11/server_probe.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <xcb/xcb.h>

namespace x11 {

ServerAnswer probeServer() {
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return ServerAnswer::noDisplay;
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    // xcb_connect returns an object even on failure: its error is read first, then it is
    // disconnected in either case.
    const int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (error == 0)
        return ServerAnswer::answers;
    return error == XCB_CONN_CLOSED_PARSE_ERR ? ServerAnswer::badName : ServerAnswer::silent;
}

bool waylandSession() {
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

} // namespace x11
