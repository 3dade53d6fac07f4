#include "desktop/desktop_shell.h"

#include "x11/x11.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

constexpr char noSharedMemory[] = "QT_XCB_NO_MITSHM";
// A setting the user made is the user's and stays.
bool setHere = false;

} // namespace

namespace x11 {

QString unreachableReason() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty()) {
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
            qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland"))
            return {};
    } else if (platform != QByteArrayLiteral("xcb")) {
        return {};
    }
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return QStringLiteral("no X display to show on: DISPLAY is not set");
    xcb_connection_t* probe = xcb_connect(name.constData(), nullptr);
    const int error = xcb_connection_has_error(probe);
    xcb_disconnect(probe);
    if (error == 0)
        return {};
    const QString shown = QString::fromLocal8Bit(name);
    if (error == XCB_CONN_CLOSED_PARSE_ERR)
        return QStringLiteral("'%1' in DISPLAY is not the name of an X display").arg(shown);
    return QStringLiteral("cannot connect to the X display '%1'").arg(shown);
}

void beforeConnecting() {
    if (qEnvironmentVariableIsSet(noSharedMemory))
        return;
    setHere = qputenv(noSharedMemory, QByteArrayLiteral("1"));
}

void afterConnecting() {
    if (setHere)
        qunsetenv(noSharedMemory);
    setHere = false;
}

void flush() {
    if (xcb_connection_t* c = x11::connection())
        xcb_flush(c);
}

} // namespace x11
