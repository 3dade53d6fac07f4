#include "desktop/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ":0", ":0.0" and "unix:0" are one display; its screens share one program.
QString displayName(const QString& display) {
    QString name = display;
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = name.indexOf(QLatin1Char('.'), colon + 1);
    if (dot > colon)
        name.truncate(dot);
    if (name.startsWith(QLatin1String("unix:")))
        name.remove(0, 4);
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    }
    return name.isEmpty() ? QStringLiteral("none") : name;
}

bool sameUser(const QLocalSocket* socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == getuid();
}

constexpr int longestWord = 64;

} // namespace

SingleInstance::SingleInstance(const QString& display, QObject* parent) : QObject(parent) {
    // Qt makes the folder when XDG_RUNTIME_DIR is unset and checks that it is ours alone.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString base = folder + QStringLiteral("/tenmado-display") + displayName(display);
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
    if (m_server) {
        m_server->close();
        QFile::remove(m_socketPath);
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

bool SingleInstance::claim() {
    if (m_lock >= 0)
        return true;
    // Close-on-exec: a program started from the launcher must not keep the lock alive.
    const int fd = ::open(QFile::encodeName(m_lockPath).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // nowhere to keep a lock: run alone, as before there was one
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lock = fd;
    return true;
}

bool SingleInstance::listen() {
    if (m_server)
        return true;
    // Whatever socket lies there was left by a program that no longer holds the lock.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    ::chmod(QFile::encodeName(m_socketPath).constData(), 0600);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    return true;
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The folder and the socket are the user's alone, but another user with the right to
        // open them anyway (root) still gets nothing carried out.
        if (!sameUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > longestWord)
                    socket->abort();
                return;
            }
            const QByteArray word = socket->readLine(longestWord + 1).trimmed();
            emit commandReceived(word);
            // Written out now: after "終了" the event loop never comes round again.
            socket->write("done\n");
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::send(const QByteArray& word, int timeoutMs, bool* claimed) {
    *claimed = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(timeoutMs)) {
            socket.write(word + '\n');
            socket.waitForBytesWritten(timeoutMs);
            while (!socket.canReadLine() && socket.waitForReadyRead(timeoutMs)) {
            }
            return socket.readLine().trimmed() == "done";
        }
        // The lock's holder may still be on its way to listening, or may have ended.
        if (claim()) {
            *claimed = true;
            return false;
        }
        QThread::msleep(50);
    }
    return false;
}
