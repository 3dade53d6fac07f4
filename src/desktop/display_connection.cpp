/*
 * Puts a variable into the environment for the time of connecting and takes it out afterwards, so
 * programs started later do not inherit it.
 */
#include "desktop/display_connection.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

#include <xcb/xcb.h>

namespace {

constexpr char noSharedMemory[] = "QT_XCB_NO_MITSHM";
// A setting the user made is the user's and stays.
bool setHere = false;

} // namespace

namespace display {

void beforeConnecting() {
    // Even an empty value counts as set.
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
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Sends the buffered requests without waiting for any reply.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x11->connection());
}

} // namespace display
