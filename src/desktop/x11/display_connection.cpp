#include "desktop/display_connection.h"

#include "x11/x11.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

constexpr char noSharedMemory[] = "QT_XCB_NO_MITSHM";
// A setting the user made is the user's and stays.
bool setHere = false;

} // namespace

namespace display {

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

} // namespace display
