#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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

// A folder that is the user's alone: a real folder, not a link, owned by the user and open to
// no one else.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info;
    return path.startsWith('/') && ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// A folder where the user may make one of its own: the user's, or one shared on purpose, where
// no one can take away or replace what another made (sticky, as the temporary folder is). Never
// the root folder.
bool mayMakeIn(const QByteArray& parent) {
    struct stat info;
    return parent.startsWith('/') && parent != "/" && ::lstat(parent.constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && (info.st_uid == ::geteuid() || (info.st_mode & S_ISVTX));
}

// Makes the folder when it is not there yet; either way, true only when it is private.
bool privateFolder(const QString& folder, bool mayMake) {
    const QByteArray path = QFile::encodeName(folder);
    if (mayMake && path.startsWith('/')) {
        struct stat info;
        const QByteArray parent = path.left(std::max<qsizetype>(path.lastIndexOf('/'), 1));
        if (::lstat(path.constData(), &info) != 0 && errno == ENOENT && mayMakeIn(parent))
            ::mkdir(path.constData(), 0700);
    }
    return isPrivateFolder(path);
}

struct LockFolder {
    QString path;
    // The program's own: made when it is not there.
    bool ours;
    // Every start looks here, whatever its runtime folder: the running program holds a lock
    // here too, besides the one where its socket lies.
    bool meeting = false;
};

QString absoluteFolder(const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value) : QString();
}

// Where the lock may lie, best first. The runtime folder is the session's own; the temporary
// folder is the machine's, shared by the user's sessions on it; the cache may be shared by
// several machines, so each has a folder of its own there.
std::vector<LockFolder> lockFolders() {
    std::vector<LockFolder> folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        folders.push_back({runtime, false});
    QString temp = absoluteFolder("TMPDIR");
    if (temp.isEmpty())
        temp = QStringLiteral("/tmp");
    // The runtime folder is the session's word, and a start from another session, or after
    // su, may have another or none; the temporary folder is the same for them all.
    folders.push_back({temp + QStringLiteral("/tenmado-%1").arg(::geteuid()), true, true});
    QString cache = absoluteFolder("XDG_CACHE_HOME");
    if (cache.isEmpty()) {
        const QString home = absoluteFolder("HOME");
        if (!home.isEmpty())
            cache = home + QStringLiteral("/.cache");
    }
    if (!cache.isEmpty()) {
        QString host = QSysInfo::machineHostName();
        for (QChar& c : host) {
            if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.'))
                c = QLatin1Char('_');
        }
        folders.push_back({cache + QStringLiteral("/tenmado-") + host, true});
    }
    return folders;
}

// The socket the holder of the lock `fd` listens on, as it wrote it there; `beside` where it
// wrote none yet. Only a socket in a folder of the user's alone is taken.
QString socketNamedIn(int fd, const QString& beside) {
    char buffer[4096];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const QString named =
        got > 0 ? QFile::decodeName(QByteArray(buffer, got)).section(QLatin1Char('\n'), 0, 0)
                : QString();
    const QByteArray folder = QFile::encodeName(named.section(QLatin1Char('/'), 0, -2));
    return named.startsWith(QLatin1Char('/')) && isPrivateFolder(folder) ? named : beside;
}

// Close-on-exec: a program started from the launcher must not keep the lock alive.
int openLock(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  0600);
}

// Writes the socket's name into the lock `fd`, for socketNamedIn().
void nameSocket(int fd, const QString& socket) {
    const QByteArray named = QFile::encodeName(socket) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, named.constData(), size_t(named.size()), 0);
}

// The socket of the program that holds the lock at `path`, or nothing where none holds it;
// nothing is made.
QString holderSocket(const QString& path, const QString& beside) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    // Shared: two starts that look at once do not each take the other for the holder.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && isWouldBlock(errno);
    const QString socket = held ? socketNamedIn(fd, beside) : QString();
    ::close(fd);
    return socket;
}

} // namespace

// A later start that has connected, and as much of its word as has come.
struct SingleInstance::Caller {
    Caller(int socket, QSocketNotifier* watch, QTimer* limit)
        : fd(socket), notifier(watch), idle(limit) {}
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;
    ~Caller() {
        // Its own signal may be running: the notifier and the timer go once that has returned.
        notifier->setEnabled(false);
        notifier->disconnect();
        notifier->deleteLater();
        idle->stop();
        idle->disconnect();
        idle->deleteLater();
        ::close(fd);
    }

    const int fd;
    QSocketNotifier* const notifier;
    QTimer* const idle;
    QByteArray line;
    // Its command is being carried out: it is not hung up on meanwhile.
    bool busy = false;
};

SingleInstance::SingleInstance(const QString& display, QObject* parent)
    : QObject(parent), m_name(displayName(display)) {}

SingleInstance::~SingleInstance() {
    m_callers.clear();
    if (m_listener >= 0) {
        delete m_listening;
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
    for (int fd : m_locks)
        ::close(fd);
}

bool SingleInstance::claim() {
    if (!m_locks.empty())
        return true;
    m_tried.clear();
    m_socketPath.clear();
    bool placed = false;
    for (const LockFolder& folder : lockFolders()) {
        const QString base = folder.path + QStringLiteral("/tenmado-display") + m_name;
        const QString lock = base + QStringLiteral(".lock");
        const QString socket = base + QStringLiteral(".socket");
        sockaddr_un address;
        // A folder whose socket no one could reach is no place for the lock either.
        const bool fits = socketAddress(socket, &address);
        // A program that found no room in an earlier folder when it started holds its lock in
        // a later one; it is the one that runs.
        if (placed && !folder.meeting) {
            const QString held =
                fits && privateFolder(folder.path, false) ? holderSocket(lock, socket) : QString();
            if (!held.isEmpty())
                return letGo(held);
            continue;
        }
        const int fd = fits && privateFolder(folder.path, folder.ours) ? openLock(lock) : -1;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const QString held = socketNamedIn(fd, socket);
            ::close(fd);
            return letGo(held);
        }
        if (fd >= 0)
            m_locks.push_back(fd);
        else if (!placed)
            m_tried << folder.path;
        if (fd >= 0 && !std::exchange(placed, true))
            m_socketPath = socket;
    }
    m_unplaced = !placed;
    // A start that finds a lock here, with another runtime folder, learns where to call.
    for (int fd : m_locks)
        nameSocket(fd, m_socketPath);
    return placed;
}

bool SingleInstance::letGo(const QString& heldSocket) {
    for (int fd : m_locks)
        ::close(fd);
    m_locks.clear();
    m_socketPath = heldSocket;
    m_unplaced = false;
    return false;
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
        take(fd);
    }
}

// Silent callers, or a great many, neither hold descriptors for long nor keep the one that
// has something to say waiting behind them.
void SingleInstance::take(int fd) {
    if (m_callers.size() >= size_t(mostCallers)) {
        const auto waiting = std::find_if(m_callers.begin(), m_callers.end(),
                                          [](const auto& c) { return !c->busy; });
        if (waiting == m_callers.end()) {
            ::close(fd);
            return;
        }
        m_callers.erase(waiting);
    }
    auto caller = std::make_unique<Caller>(fd, new QSocketNotifier(fd, QSocketNotifier::Read, this),
                                           new QTimer(this));
    Caller* const c = caller.get();
    connect(c->notifier, &QSocketNotifier::activated, this, [this, c] { read(c); });
    c->idle->setSingleShot(true);
    connect(c->idle, &QTimer::timeout, this, [this, c] { hangUp(c); });
    c->idle->start(callerIdleMs);
    m_callers.push_back(std::move(caller));
    // Its word has usually come with it.
    read(c);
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
    // A slot may run an event loop of its own; this caller is neither read again nor put off
    // meanwhile.
    caller->notifier->setEnabled(false);
    caller->idle->stop();
    caller->busy = true;
    if (word.isEmpty()) {
        // A start without a command asks only whether the program runs. The answer waits a
        // moment, so that a quit that comes at the same moment ends the program first: that
        // start then finds it gone and runs itself, instead of leaving nothing running.
        caller->idle->disconnect();
        connect(caller->idle, &QTimer::timeout, this, [this, caller] { answer(caller); });
        caller->idle->start(askedOnlyMs);
        return;
    }
    emit commandReceived(word);
    answer(caller);
}

void SingleInstance::answer(Caller* caller) {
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
    while (!deadline.hasExpired()) {
        // Looked at afresh each time: the lock's holder may still be on its way to listening,
        // or may have ended.
        if (claim()) {
            *claimed = true;
            return false;
        }
        if (m_unplaced)
            return false;
        sockaddr_un address;
        const int fd = socketAddress(m_socketPath, &address)
                           ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)
                           : -1;
        if (fd >= 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const bool answered =
                writeAll(fd, word + '\n', deadline) && readAnswer(fd, deadline) == "done";
            ::close(fd);
            // Hung up on without an answer, nothing was carried out: a program that is
            // ending goes without answering, and then this start may be the one to run.
            if (answered)
                return true;
            continue;
        }
        if (fd >= 0)
            ::close(fd);
        QThread::msleep(50);
    }
    return false;
}
