#include "desktop/desktop_shell.h"

#include "x11/server_probe.h"
#include "x11/x11.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr char noSharedMemory[] = "QT_XCB_NO_MITSHM";
// A setting the user made is the user's and stays.
bool setHere = false;

// Whether the toolkit is going to take the X server: another platform asked for, or a Wayland
// session, is the toolkit's own business.
bool xcbTakesTheScreen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.isEmpty() ? !x11::waylandSession() : platform == QByteArrayLiteral("xcb");
}

} // namespace

namespace x11 {

QString unreachableReason() {
    if (!xcbTakesTheScreen())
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

} // namespace x11

namespace {

// A message of the toolkit's, kept with its context until it can be passed on.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

std::mutex heldLock;
std::vector<HeldMessage> held;
QtMessageHandler passedOn = nullptr;

// A context's missing parts stay missing: a message pattern shows them as unknown.
const char* orNone(const QByteArray& part) {
    return part.isNull() ? nullptr : part.constData();
}

void passOnHeld() {
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(orNone(m.file), m.line, orNone(m.function),
                                         orNone(m.category));
        passedOn(m.type, context, m.text);
    }
    held.clear();
}

// While the toolkit connects. Its warnings wait: when no server answers they would only come
// before its abort, which blames the installation. On that abort the program says why itself,
// asking the server again only then, and ends; nothing else has started yet.
void whileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::lock_guard<std::mutex> guard(heldLock);
    if (type != QtFatalMsg) {
        held.push_back(
            {type, context.file, context.line, context.function, context.category, text});
        return;
    }
    if (const QString reason = x11::unreachableReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "tenmado: %s\n", reason.toLocal8Bit().constData());
        std::_Exit(1);
    }
    passOnHeld();
    passedOn(type, context, text);
}

} // namespace

namespace x11 {

void beforeConnecting() {
    // No connection of its own first: it would cost every start a handshake with the server.
    if (xcbTakesTheScreen())
        passedOn = qInstallMessageHandler(whileConnecting);
    if (qEnvironmentVariableIsSet(noSharedMemory))
        return;
    setHere = qputenv(noSharedMemory, QByteArrayLiteral("1"));
}

void afterConnecting() {
    if (passedOn) {
        qInstallMessageHandler(passedOn);
        const std::lock_guard<std::mutex> guard(heldLock);
        passOnHeld();
        passedOn = nullptr;
    }
    if (setHere)
        qunsetenv(noSharedMemory);
    setHere = false;
}

void flush() {
    if (xcb_connection_t* c = x11::connection())
        xcb_flush(c);
}

} // namespace x11
