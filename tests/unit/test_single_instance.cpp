/*
 * Drives SingleInstance over a real Unix socket: one object claims and listens as the holder in
 * the test's own thread, while raw sockets, a forked process or a second object play the later
 * starts. The holder works from the event loop, so a test that waits for it must keep that loop
 * turning, and a send that blocks while the holder has to serve it runs on another thread. A
 * QSignalSpy on commandReceived tells what was carried out, and the peer's end tells what was
 * answered. The runtime folder named by XDG_RUNTIME_DIR is replaced before each run, so sockets
 * from one run cannot meet those of the next.
 */
#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void callers_data();
    void callers();
    void silentCallersHoldUpNoOne();
    void senderWaitsForTheHolder_data();
    void senderWaitsForTheHolder();
    void anotherUserGetsNothingCarriedOut();
    void aFolderTooLongForASocketLeavesItUnreachable();

private:
    // Replaced by init ahead of each test function and data row; the previous folder is deleted
    // with its contents once the new one exists.
    std::unique_ptr<QTemporaryDir> m_runtime;
};

namespace {

// Holder and sender are built from the same display, so that they contend for one claim and one
// socket.
const QString display = u":42"_s;

// The path must encode to fewer bytes than sun_path holds; the zeroed struct then supplies the end
// of the text.
sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

// A later start's end of the socket, driven by hand.
struct Caller {
    explicit Caller(const QString& path) : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_un address = addressOf(path);
        // On Linux a stream connect succeeds once the listener's queue takes it, before anyone
        // accepts, so the holder's own thread can connect to it without waiting for itself.
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Caller() { ::close(fd); }
    // The destructor closes fd, so a copy would close the same descriptor twice.
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test program. A failed comparison returns from this helper alone, and the test goes
    // on with the failure recorded.
    void write(const QByteArray& bytes) const {
        QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL),
                 ssize_t(bytes.size()));
    }

    // All the holder sends before it hangs up, with its event loop running meanwhile.
    QByteArray answer() const {
        // Polls every 5 ms instead of blocking, because the holder lives in this thread and can
        // reply only while qWait runs its event loop.
        QByteArray got;
        for (QDeadlineTimer deadline(5000); !deadline.hasExpired(); QTest::qWait(5)) {
            char buffer[64];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                got.append(buffer, n);
            // Zero means the holder hung up. Other errors end the wait too, such as the reset seen
            // when it closes with bytes still unread; EAGAIN and EINTR just mean trying again.
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return got;
        }
        // After five seconds the mark spoils the comparison: a holder that answers but never
        // closes gives "done\n(still open)", not "done\n".
        return got + "(still open)";
    }

    const int fd;
    bool connected = false;
};

// The holder goes on answering: one more start's command is carried out.
void answersAnother(const SingleInstance& holder, QSignalSpy& commands) {
    // Earlier commands are dropped so that the count of one below can come from this caller alone.
    commands.clear();
    Caller caller(holder.socketPath());
    QVERIFY(caller.connected);
    caller.write("front\n");
    QCOMPARE(caller.answer(), "done\n");
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands[0][0].toByteArray(), "front");
}

} // namespace

void TestSingleInstance::init() {
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    // Set before a SingleInstance is built, since its socket path lies under this folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestSingleInstance::callers_data() {
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("hangsUp");
    QTest::addColumn<QByteArray>("word"); // null: nothing carried out, and no answer
    // The limit is 64 bytes without the newline, and the rows below test both sides of it.
    const QByteArray longest(64, 'a');
    QTest::newRow("whole word") << QByteArrayList{"eyes\n"} << false << QByteArray("eyes");
    QTest::newRow("word in two writes")
        << QByteArrayList{"ey", "es\n"} << false << QByteArray("eyes");
    // After two pieces the 64 bytes are full but the newline is missing; the holder must go on
    // waiting for it rather than refuse.
    QTest::newRow("longest word, its newline apart")
        << QByteArrayList{longest.left(32), longest.mid(32), "\n"} << false << longest;
    QTest::newRow("a byte too long") << QByteArrayList{longest + "a\n"} << false << QByteArray();
    // Forty bytes are within the limit, so the second piece still finds the connection open; at 80
    // the holder must hang up by itself, as no newline will ever come.
    QTest::newRow("too long, no newline")
        << QByteArrayList{QByteArray(40, 'a'), QByteArray(40, 'a')} << false << QByteArray();
    // A word counts once its newline has arrived: "eyes" followed by the end of the stream is
    // dropped, though it would be a valid command.
    QTest::newRow("gone before the newline") << QByteArrayList{"eyes"} << true << QByteArray();
}

void TestSingleInstance::callers() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, hangsUp);
    QFETCH(QByteArray, word);
    SingleInstance holder(display);
    // The claim comes first and the listening second, as with the other holders here; between the
    // two a sender finds the name taken but nobody to talk to.
    QVERIFY(holder.claim());
    QVERIFY(holder.listen());
    QSignalSpy commands(&holder, &SingleInstance::commandReceived);
    {
        Caller caller(holder.socketPath());
        QVERIFY(caller.connected);
        for (const QByteArray& piece : pieces) {
            caller.write(piece);
            QTest::qWait(20); // read by the holder before the next piece comes
        }
        // Ends the sending side alone, so the caller can still read whatever the holder sends
        // back.
        if (hangsUp)
            ::shutdown(caller.fd, SHUT_WR);
        // A null word expects a hang-up without a single byte, so a refused caller is not left
        // waiting.
        QCOMPARE(caller.answer(), word.isNull() ? QByteArray() : QByteArray("done\n"));
    }
    QCOMPARE(commands.size(), word.isNull() ? 0 : 1);
    if (!word.isNull())
        QCOMPARE(commands[0][0].toByteArray(), word);
    answersAnother(holder, commands);
}

// Fifty connections that never finish a command stay open, one of them halfway through a word. A
// holder that read its callers one after another, waiting for each, would never get to the real
// sender.
void TestSingleInstance::silentCallersHoldUpNoOne() {
    SingleInstance holder(display);
    QVERIFY(holder.claim());
    QVERIFY(holder.listen());
    QSignalSpy commands(&holder, &SingleInstance::commandReceived);
    std::vector<std::unique_ptr<Caller>> silent;
    for (int i = 0; i < 50; ++i) {
        silent.push_back(std::make_unique<Caller>(holder.socketPath()));
        QVERIFY(silent.back()->connected);
    }
    silent.front()->write("ey");
    QTest::qWait(50);

    SingleInstance sender(display);
    // Starts as the opposite of what is expected, so the check below proves that send wrote it.
    bool claimed = true;
    // The future is declared after sender and claimed, so it is destroyed first, and its
    // destructor waits for the thread; a check that fails early cannot leave the thread using dead
    // variables.
    auto sent = std::async(std::launch::async, [&] { return sender.send("eyes", 5000, &claimed); });
    // Keeps the event loop turning for the holder, and outlasts the limit given to send, so that a
    // send which gives up shows as false rather than as a timeout here.
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(0s) == std::future_status::ready, 10000);
    QVERIFY(sent.get());
    QVERIFY(!claimed);
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands[0][0].toByteArray(), "eyes");
}

void TestSingleInstance::senderWaitsForTheHolder_data() {
    QTest::addColumn<bool>("holderEnds");
    QTest::newRow("holder still starting") << false;
    QTest::newRow("holder ends meanwhile") << true;
}

// The holder has the claim but does not listen yet, so the sender has to wait. Either the holder
// starts listening, and send delivers the word and leaves the claim alone, or it goes away, and
// send returns false with the claim now the sender's.
void TestSingleInstance::senderWaitsForTheHolder() {
    QFETCH(bool, holderEnds);
    auto holder = std::make_unique<SingleInstance>(display);
    QVERIFY(holder->claim());
    QSignalSpy commands(holder.get(), &SingleInstance::commandReceived);
    SingleInstance sender(display);
    QVERIFY(!sender.claim());
    bool claimed = false;
    auto sent = std::async(std::launch::async, [&] { return sender.send("eyes", 5000, &claimed); });
    QTest::qWait(300);
    // Still pending after 300 ms: a missing socket alone must not make send give up while the
    // claim is held.
    QVERIFY(sent.wait_for(0s) == std::future_status::timeout);
    if (holderEnds)
        holder.reset();
    else
        QVERIFY(holder->listen());
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(0s) == std::future_status::ready, 10000);
    QCOMPARE(sent.get(), !holderEnds);
    QCOMPARE(claimed, holderEnds);
    if (!holderEnds)
        QCOMPARE(commands.size(), 1);
}

// A forked child gives up root, connects as nobody and sends "quit". Its exit code tells how far
// it got, and the pipe carries back any bytes the holder sent; the test wants code 0 and an empty
// pipe.
void TestSingleInstance::anotherUserGetsNothingCarriedOut() {
    const passwd* other = ::getpwnam("nobody");
    if (::geteuid() != 0 || !other)
        QSKIP("acting as another user needs root and a user nobody");
    SingleInstance holder(display);
    QVERIFY(holder.claim());
    QVERIFY(holder.listen());
    QSignalSpy commands(&holder, &SingleInstance::commandReceived);
    // Opened up on purpose, so that only the holder's own check stands in the way.
    QVERIFY(QFile::setPermissions(m_runtime->path(), QFile::ExeOther | QFile::ReadOwner |
                                                         QFile::WriteOwner | QFile::ExeOwner));
    // Connecting takes write permission on the socket file and search permission on the folder
    // above it.
    QVERIFY(::chmod(QFile::encodeName(holder.socketPath()).constData(), 0666) == 0);

    int out[2];
    QVERIFY(::pipe(out) == 0);
    // Built before the fork, because the QString and QByteArray work in it allocates memory, which
    // a child forked from a threaded process should not do.
    const sockaddr_un address = addressOf(holder.socketPath());
    const pid_t child = ::fork();
    // Groups go first and the user last: once the user is no longer root, the groups can't be
    // changed.
    if (child == 0) {
        // Plain system calls only, from here to the end.
        if (::setgroups(0, nullptr) != 0 || ::setgid(other->pw_gid) != 0 ||
            ::setuid(other->pw_uid) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Five seconds without an answer or a hang-up make recv fail with EAGAIN, which becomes
        // exit code 4.
        const timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        ::send(fd, "quit\n", 5, MSG_NOSIGNAL);
        char reply[64];
        const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
        if (got < 0 && errno == EAGAIN)
            ::_exit(4); // neither answered nor hung up on
        if (got > 0)
            (void)!::write(out[1], reply, size_t(got));
        ::_exit(0);
    }
    QVERIFY(child > 0);
    ::close(out[1]);
    int status = 0;
    bool ended = false;
    // WNOHANG lets the event loop run between polls, without which the holder could not turn the
    // child away. The flag remembers success, since the macro evaluates its condition again and a
    // second waitpid on a collected child fails.
    QTRY_VERIFY_WITH_TIMEOUT(ended || (ended = ::waitpid(child, &status, WNOHANG) == child), 10000);
    char reply[64];
    // Returns 0 for a silent holder. The parent's own write end had to be closed first, or this
    // read would wait forever for more.
    const ssize_t got = ::read(out[0], reply, sizeof reply);
    ::close(out[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        QSKIP("cannot act as another user here");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(got, ssize_t(0));
    QCOMPARE(commands.size(), 0);
    answersAnother(holder, commands);
}

void TestSingleInstance::aFolderTooLongForASocketLeavesItUnreachable() {
    // 120 letters are allowed as a folder name, but exceed the 108 bytes Linux gives a socket
    // address.
    const QString folder = m_runtime->path() + u'/' + QString(120, u'r');
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    SingleInstance holder(display);
    QVERIFY(holder.socketPath().startsWith(folder));
    // The claim must work even where no socket can, so a second start is still kept out.
    QVERIFY(holder.claim());
    QVERIFY(!holder.listen());
    QVERIFY(!QFile::exists(holder.socketPath()));

    SingleInstance sender(display);
    bool claimed = true;
    // With nobody reachable, send gives up within its short limit, and it must not report the
    // claim as its own while the holder lives.
    QVERIFY(!sender.send("eyes", 300, &claimed));
    QVERIFY(!claimed);
}

// The tests need an event loop but no windows, hence a core application.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
