#include "desktop/desktop_shell.h"

#include "x11/server_probe.h"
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
    if (platform.isEmpty() ? waylandSession() : platform != QByteArrayLiteral("xcb"))
        return {};
    const QString shown = qEnvironmentVariable("DISPLAY");
    switch (probeServer()) {
    case ServerAnswer::answers:
        return {};
    case ServerAnswer::noDisplay:
        return QStringLiteral("no X display to show on: DISPLAY is not set");
    case ServerAnswer::badName:
        return QStringLiteral("'%1' in DISPLAY is not the name of an X display").arg(shown);
    case ServerAnswer::silent:
        break;
    }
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
