#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

constexpr int longestWord = 64;
// The answer is five bytes into a socket nothing was written to before: it never waits.
constexpr int answerWaitMs = 1000;

// False when the path is too long for a socket's address.
bool socketAddress(const QString& path, sockaddr_un* address) {
    const QByteArray name = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == getuid();
}

// False when `deadline` passed before `fd` was ready for `events`.
bool await(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, int(deadline.remainingTime()));
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

bool isWouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// On a socket that does not block: waits, within `deadline`, for room when the socket is full.
bool writeAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        // Not SIGPIPE, which would end the program, when the other end has gone.
        const ssize_t sent = ::send(fd, data, left, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            left -= size_t(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (!(sent < 0 && isWouldBlock(errno) && await(fd, POLLOUT, deadline))) {
            return false;
        }
    }
    return true;
}

// The first line that comes within `deadline`, or what came before the other end closed.
QByteArray readAnswer(int fd, const QDeadlineTimer& deadline) {
    QByteArray line;
    char buffer[longestWord];
    while (!line.contains('\n') && line.size() <= longestWord) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0)
            line.append(buffer, got);
        else if (got < 0 && errno == EINTR)
            continue;
        else if (!(got < 0 && isWouldBlock(errno) && await(fd, POLLIN, deadline)))
            break;
    }
    return line.left(line.indexOf('\n')).trimmed();
}

} // namespace

// A later start that has connected, and as much of its word as has come.
struct SingleInstance::Caller {
    Caller(int socket, QSocketNotifier* watch) : fd(socket), notifier(watch) {}
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;
    ~Caller() {
        // Its own signal may be running: the notifier goes once that has returned.
        notifier->setEnabled(false);
        notifier->disconnect();
        notifier->deleteLater();
        ::close(fd);
    }

    const int fd;
    QSocketNotifier* const notifier;
    QByteArray line;
};

SingleInstance::SingleInstance(const QString& display, QObject* parent) : QObject(parent) {
    // Qt makes the folder when XDG_RUNTIME_DIR is unset and checks that it is ours alone.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString base = folder + QStringLiteral("/tenmado-display") + displayName(display);
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
    m_callers.clear();
    if (m_listener >= 0) {
        delete m_listening;
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_socketPath).constData());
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
    if (m_listener >= 0)
        return true;
    sockaddr_un address;
    if (!socketAddress(m_socketPath, &address))
        return false;
    // Whatever socket lies there was left by a program that no longer holds the lock.
    ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // The folder is the user's alone already; the socket is too, before anyone can connect.
    if (::chmod(address.sun_path, 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        ::unlink(address.sun_path);
        return false;
    }
    m_listener = fd;
    m_listening = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listening, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (!isWouldBlock(errno)) {
                // Out of descriptors or memory: the waiting start is taken a little later,
                // without spinning on a socket that stays ready.
                m_listening->setEnabled(false);
                QTimer::singleShot(100, m_listening, [n = m_listening] { n->setEnabled(true); });
            }
            return;
        }
        // The folder and the socket are the user's alone, but another user with the right to
        // open them anyway (root) still gets nothing carried out.
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        auto caller =
            std::make_unique<Caller>(fd, new QSocketNotifier(fd, QSocketNotifier::Read, this));
        Caller* const c = caller.get();
        connect(c->notifier, &QSocketNotifier::activated, this, [this, c] { read(c); });
        m_callers.push_back(std::move(caller));
    }
}

// Takes what has come and returns at once: a caller that sends nothing, or its word in
// pieces, holds up no one.
void SingleInstance::read(Caller* caller) {
    char buffer[longestWord + 1];
    qsizetype end;
    while ((end = caller->line.indexOf('\n')) < 0) {
        if (caller->line.size() > longestWord) {
            hangUp(caller); // no word of ours is that long
            return;
        }
        const size_t room = size_t(longestWord + 1 - caller->line.size());
        const ssize_t got = ::recv(caller->fd, buffer, room, 0);
        if (got > 0) {
            caller->line.append(buffer, got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && isWouldBlock(errno)) {
            return; // the rest comes later
        } else {
            hangUp(caller); // gone, or failed, before the end of its word
            return;
        }
    }
    const QByteArray word = caller->line.left(end).trimmed();
    // A slot may run an event loop of its own; this caller is not read again meanwhile.
    caller->notifier->setEnabled(false);
    emit commandReceived(word);
    // Written out now: after "終了" the event loop never comes round again.
    writeAll(caller->fd, QByteArrayLiteral("done\n"), QDeadlineTimer(answerWaitMs));
    hangUp(caller);
}

void SingleInstance::hangUp(Caller* caller) {
    const auto found = std::find_if(m_callers.begin(), m_callers.end(),
                                    [caller](const auto& c) { return c.get() == caller; });
    if (found != m_callers.end())
        m_callers.erase(found);
}

bool SingleInstance::send(const QByteArray& word, int timeoutMs, bool* claimed) {
    *claimed = false;
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    sockaddr_un address;
    const bool reachable = socketAddress(m_socketPath, &address);
    while (!deadline.hasExpired()) {
        if (reachable) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd >= 0 &&
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                const bool answered =
                    writeAll(fd, word + '\n', deadline) && readAnswer(fd, deadline) == "done";
                ::close(fd);
                return answered;
            }
            if (fd >= 0)
                ::close(fd);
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
