/*
 * Runs SingleInstance against real Unix sockets, real folders and the process environment. In the
 * usual course one object claims the lock and listens on the test's thread, and then either a
 * hand-driven socket writes raw bytes to it or a second SingleInstance calls send on another
 * thread. The holder shares the test's event loop, so it can only answer while the test waits in a
 * way that keeps that loop running. The folder tests change the environment and the folders first,
 * then check where the socket lies and whether a later start still reaches the holder.
 */
#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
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

// Qt Test runs the private slots one by one. A slot ending in _data is not a test itself: it fills
// the table from which the slot of the same name is run, one run for each row.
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
    void callersAreFewAndBrief();
    void lockFolder_data();
    void lockFolder();
    void aHolderInALaterFolderIsFound();
    void withoutAFolderNothingIsMadeAndNothingSent();
    void oneProgramWhateverTheRuntimeFolder_data();
    void oneProgramWhateverTheRuntimeFolder();

private:
    // QTemporaryDir deletes its folder with all its contents when destroyed, so giving either
    // pointer a new object also clears away what the previous run left.
    std::unique_ptr<QTemporaryDir> m_runtime;
    // The temporary folder and the cache, each in a folder of the test's own.
    std::unique_ptr<QTemporaryDir> m_home;
};

namespace {

// The lock name spelled out in arrange(), tenmado-display_42.lock, is this value in its file name
// form, so the two have to change together.
const QString display = u":42"_s;

// The path must fit into sun_path together with its terminating zero, 108 bytes on Linux. The
// terminator comes from the struct being zeroed first, as only the bytes of the name are copied.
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
        // For a Unix stream socket, connect succeeds once the kernel has queued the connection. It
        // therefore says that the holder listens, not that it has accepted the caller yet.
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Caller() { ::close(fd); }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // MSG_NOSIGNAL turns writing to a holder that has hung up into an error the comparison
    // reports; otherwise SIGPIPE would end the whole test program.
    void write(const QByteArray& bytes) const {
        QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL),
                 ssize_t(bytes.size()));
    }

    // All the holder sends before it hangs up, with its event loop running meanwhile.
    QByteArray answer() const {
        QByteArray got;
        // The holder runs on this same thread, so a blocking recv would wait for an answer that
        // could not be sent. Instead the socket is drained without blocking, and qWait lets the
        // holder work for 5 ms between attempts, for 5 seconds at most.
        for (QDeadlineTimer deadline(5000); !deadline.hasExpired(); QTest::qWait(5)) {
            char buffer[64];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                got.append(buffer, n);
            // Zero is the end of the stream. An error such as a reset connection also counts as
            // hung up, while EAGAIN and EINTR only mean that another attempt is due.
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return got;
        }
        // The suffix makes an exact comparison fail even if the right bytes came: "done\n" without
        // a hang-up is returned as "done\n(still open)".
        return got + "(still open)";
    }

    const int fd;
    bool connected = false;
};

// Whether the holder has hung up on the caller, looked at once after the event loop ran.
bool hungUp(const Caller& caller) {
    QTest::qWait(0);
    char byte;
    // Only an end of stream gives 0. With nothing to read on an open connection recv gives -1, and
    // a waiting byte would give 1, so both count as not hung up.
    return ::recv(caller.fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// What a folder the lock may lie in is like before the program looks at it.
enum class Setup {
    // For these first three arrange() makes nothing. They differ in what lockFolder() then puts
    // into XDG_RUNTIME_DIR: a path with nothing at it, no variable at all, or a path without a
    // leading slash.
    absent,
    unset,
    relative,
    privateFolder,
    linkToPrivate,
    openToOthers,
    othersFolder,
    lockCannotBeMade,
    tooLongForASocket,
};

// Null unless the test runs as root, since only root can give a folder to another user. The result
// points to storage owned by the C library, which a later lookup may overwrite.
const passwd* nobody() {
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

// False when the setup needs another user and there is none to be had here.
bool arrange(const QString& path, Setup setup) {
    const QByteArray name = QFile::encodeName(path);
    switch (setup) {
    case Setup::absent:
    case Setup::unset:
    case Setup::relative:
        return true;
    case Setup::privateFolder:
        return ::mkdir(name.constData(), 0700) == 0;
    case Setup::linkToPrivate:
        // The real folder gets the suffix .real and the link takes the tested path. The folder
        // behind the link is private, so being a link is the only thing wrong with it.
        return ::mkdir((name + ".real").constData(), 0700) == 0 &&
               ::symlink((name + ".real").constData(), name.constData()) == 0;
    case Setup::openToOthers:
        // The mode given to mkdir is cut down by the umask, so chmod sets 0755 explicitly.
        return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), 0755) == 0;
    case Setup::othersFolder:
        // Without root or a user nobody the first operand is null, nothing is made, and the false
        // result leads the caller to skip.
        return nobody() && ::mkdir(name.constData(), 0700) == 0 &&
               ::chown(name.constData(), nobody()->pw_uid, nobody()->pw_gid) == 0;
    case Setup::tooLongForASocket:
        // mkpath also makes the missing parent folders, and it applies the umask's mode, so the
        // last folder is narrowed to 0700 afterwards. Its length is then the one reason to pass it
        // over.
        return QDir().mkpath(path) && ::chmod(name.constData(), 0700) == 0;
    case Setup::lockCannotBeMade:
        // The lock's name is taken by a link that leads nowhere, as good as a full folder.
        return ::mkdir(name.constData(), 0700) == 0 &&
               ::symlink("nowhere", (name + "/tenmado-display_42.lock").constData()) == 0;
    }
    // Each case above returns, so only a value outside the enum gets here.
    return false;
}

} // namespace

// Lets the test table carry Setup values as columns. The macro specialises a Qt template and has
// to stand at global scope, which is why the unnamed namespace is closed before it and opened
// again after it.
Q_DECLARE_METATYPE(Setup)

namespace {

// The holder goes on answering: one more start's command is carried out.
void answersAnother(const SingleInstance& holder, QSignalSpy& commands) {
    // Forgets the commands of the test so far, so that the count of 1 below belongs to this caller
    // alone.
    commands.clear();
    Caller caller(holder.socketPath());
    QVERIFY(caller.connected);
    caller.write("front\n");
    // answer() runs the event loop until the holder hangs up, so the signal has been recorded by
    // then and the spy can be read without a further wait.
    QCOMPARE(caller.answer(), "done\n");
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands[0][0].toByteArray(), "front");
}

} // namespace

// Qt Test calls this before each test function and again for each row of its table, so rows share
// no folders and no lock.
void TestSingleInstance::init() {
    // The machine's own, before the tests point TMPDIR elsewhere.
    static const QString temp = QDir::tempPath() + u"/tenmado-test-XXXXXX"_s;
    // The template path is computed once because TMPDIR changes below. Computed anew in the next
    // run, it would lie inside the old m_home, and the new runtime folder would be deleted along
    // with that when m_home is replaced.
    m_runtime = std::make_unique<QTemporaryDir>(temp);
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    m_home = std::make_unique<QTemporaryDir>(temp);
    QVERIFY(m_home->isValid());
    QVERIFY(QDir(m_home->path()).mkpath(u"tmp"_s));
    QVERIFY(QDir(m_home->path()).mkpath(u"cache"_s));
    qputenv("TMPDIR", QFile::encodeName(m_home->filePath(u"tmp"_s)));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home->filePath(u"cache"_s)));
}

void TestSingleInstance::callers_data() {
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("hangsUp");
    QTest::addColumn<QByteArray>("word"); // null: nothing carried out, and no answer
    // The limit is 64 bytes without the newline. This word is accepted, though with its newline it
    // makes 65 bytes.
    const QByteArray longest(64, 'a');
    QTest::newRow("whole word") << QByteArrayList{"eyes\n"} << false << QByteArray("eyes");
    QTest::newRow("word in two writes")
        << QByteArrayList{"ey", "es\n"} << false << QByteArray("eyes");
    // Sent as 32 + 32 + 1 bytes, so the holder has a full-length word in hand and must go on
    // waiting for the newline instead of refusing it.
    QTest::newRow("longest word, its newline apart")
        << QByteArrayList{longest.left(32), longest.mid(32), "\n"} << false << longest;
    // 65 letters and a newline: the word is complete but one byte over the limit.
    QTest::newRow("a byte too long") << QByteArrayList{longest + "a\n"} << false << QByteArray();
    // After the second piece 80 bytes have come without a newline, so the holder has to hang up
    // without waiting for one.
    QTest::newRow("too long, no newline")
        << QByteArrayList{QByteArray(40, 'a'), QByteArray(40, 'a')} << false << QByteArray();
    QTest::newRow("gone before the newline") << QByteArrayList{"eyes"} << true << QByteArray();
}

void TestSingleInstance::callers() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, hangsUp);
    QFETCH(QByteArray, word);
    SingleInstance holder(display);
    QVERIFY(holder.claim());
    QVERIFY(holder.listen());
    QSignalSpy commands(&holder, &SingleInstance::commandReceived);
    {
        // The inner block closes this caller's socket before the counts are checked and before
        // answersAnother() connects the next one.
        Caller caller(holder.socketPath());
        QVERIFY(caller.connected);
        for (const QByteArray& piece : pieces) {
            caller.write(piece);
            QTest::qWait(20); // read by the holder before the next piece comes
        }
        // Only the sending direction is shut. The holder sees the end of the input, while the
        // caller can still read whatever comes back.
        if (hangsUp)
            ::shutdown(caller.fd, SHUT_WR);
        // The table keeps a null word apart from an empty one: null expects a hang-up without a
        // single byte.
        QCOMPARE(caller.answer(), word.isNull() ? QByteArray() : QByteArray("done\n"));
    }
    QCOMPARE(commands.size(), word.isNull() ? 0 : 1);
    if (!word.isNull())
        QCOMPARE(commands[0][0].toByteArray(), word);
    answersAnother(holder, commands);
}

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
    // One of the fifty has sent half a word, so the holder also has an unfinished command open
    // while the real sender comes.
    silent.front()->write("ey");
    QTest::qWait(50);

    SingleInstance sender(display);
    // Starts as the opposite of what is expected, so the check below fails unless send() itself
    // writes false.
    bool claimed = true;
    // send() blocks until it is answered, so it runs on a thread of its own while this one keeps
    // the holder's event loop going. If a check fails first, the future's destructor still waits
    // for send() to return, and it goes before sender and claimed, which the thread refers to.
    auto sent = std::async(std::launch::async, [&] { return sender.send("eyes", 5000, &claimed); });
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(0s) == std::future_status::ready, 10000);
    QVERIFY(sent.get());
    QVERIFY(!claimed);
    // Exactly one: the "ey" of the silent caller is not reported as a command.
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands[0][0].toByteArray(), "eyes");
}

void TestSingleInstance::senderWaitsForTheHolder_data() {
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("listening"); // from the start, or only once the sender waits
    QTest::addColumn<bool>("holderEnds");
    QTest::newRow("holder still starting") << QByteArray("eyes") << false << false;
    QTest::newRow("holder ends meanwhile") << QByteArray("eyes") << false << true;
    // A start without a command asks whether the program runs: it is answered, or, when the
    // program ends meanwhile (a quit at the same moment), finds it gone and takes the lock.
    QTest::newRow("start without a command") << QByteArray() << true << false;
    QTest::newRow("start without a command, program ends at the same moment")
        << QByteArray() << true << true;
}

void TestSingleInstance::senderWaitsForTheHolder() {
    // The sender starts while the holder has the lock. Then the holder either begins to listen,
    // was listening already, or goes away, and each row checks how send() ends.
    QFETCH(QByteArray, word);
    QFETCH(bool, listening);
    QFETCH(bool, holderEnds);
    auto holder = std::make_unique<SingleInstance>(display);
    QVERIFY(holder->claim());
    if (listening)
        QVERIFY(holder->listen());
    QSignalSpy commands(holder.get(), &SingleInstance::commandReceived);
    SingleInstance sender(display);
    QVERIFY(!sender.claim());
    bool claimed = false;
    auto sent = std::async(std::launch::async, [&] { return sender.send(word, 5000, &claimed); });
    // Halfway through askedOnlyMs the sender must still be waiting. That holds for the rows with a
    // listening holder too, where the empty word gets no early answer.
    QTest::qWait(SingleInstance::askedOnlyMs / 2);
    QVERIFY(sent.wait_for(0s) == std::future_status::timeout);
    // Destroying the holder gives up its lock, which the waiting sender is then expected to take.
    if (holderEnds)
        holder.reset();
    else if (!listening)
        QVERIFY(holder->listen());
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(0s) == std::future_status::ready, 10000);
    // The two results exclude each other: send() returns true when the holder answered, and
    // returns false with claimed set when the sender took the lock itself.
    QCOMPARE(sent.get(), !holderEnds);
    QCOMPARE(claimed, holderEnds);
    // An empty word is answered but not reported through commandReceived. After holderEnds there
    // is no holder left whose commands could be counted.
    if (!holderEnds)
        QCOMPARE(commands.size(), word.isEmpty() ? 0 : 1);
}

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
    // Connecting takes search permission on the folder and write permission on the socket file, so
    // both are widened.
    QVERIFY(::chmod(QFile::encodeName(holder.socketPath()).constData(), 0666) == 0);

    // Carries the holder's reply, if there is one, from the child back to the test.
    int out[2];
    QVERIFY(::pipe(out) == 0);
    // Built before the fork because it allocates memory, which the child must not do: another
    // thread might hold the allocator's lock at the moment of the fork.
    const sockaddr_un address = addressOf(holder.socketPath());
    const pid_t child = ::fork();
    // The child reports through its exit status: 2 when it could not change user, 3 when it could
    // not connect, 4 when the holder left it waiting, 0 otherwise. Groups go first and the user
    // last, because after setuid it would have no right left to change the groups.
    if (child == 0) {
        // Plain system calls only, from here to the end.
        if (::setgroups(0, nullptr) != 0 || ::setgid(other->pw_gid) != 0 ||
            ::setuid(other->pw_uid) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Five seconds for the reply, so the child ends by itself well within the ten the parent
        // waits.
        const timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        ::send(fd, "quit\n", 5, MSG_NOSIGNAL);
        char reply[64];
        const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
        if (got < 0 && errno == EAGAIN)
            ::_exit(4); // neither answered nor hung up on
        // An end of stream, or an error other than the time limit, means the holder hung up.
        // Nothing is written then, and the parent reads 0 bytes.
        if (got > 0)
            (void)!::write(out[1], reply, size_t(got));
        ::_exit(0);
    }
    QVERIFY(child > 0);
    ::close(out[1]);
    int status = 0;
    bool ended = false;
    // WNOHANG keeps the event loop turning, without which the holder could not react to the child.
    // The expression can be evaluated again after it has come true, and a second waitpid for a
    // reaped child fails, so ended remembers the success.
    QTRY_VERIFY_WITH_TIMEOUT(ended || (ended = ::waitpid(child, &status, WNOHANG) == child), 10000);
    char reply[64];
    // Reaches the end of the pipe only because the parent closed its own writing end above; with
    // that still open, an empty pipe would block here for good.
    const ssize_t got = ::read(out[0], reply, sizeof reply);
    ::close(out[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        QSKIP("cannot act as another user here");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(got, ssize_t(0));
    QCOMPARE(commands.size(), 0);
    answersAnother(holder, commands);
}

void TestSingleInstance::callersAreFewAndBrief() {
    SingleInstance holder(display);
    QVERIFY(holder.claim());
    QVERIFY(holder.listen());
    QSignalSpy commands(&holder, &SingleInstance::commandReceived);
    // With 12 callers over the limit, those with index 0 to 11 are hung up on and the rest stay.
    const int extra = 12;
    std::vector<std::unique_ptr<Caller>> silent;
    for (int i = 0; i < SingleInstance::mostCallers + extra; ++i) {
        silent.push_back(std::make_unique<Caller>(holder.socketPath()));
        QVERIFY(silent.back()->connected);
        QTest::qWait(2); // taken one by one, in the order they came
    }
    // Connecting and this pause together must take less than callerIdleMs. Otherwise callers that
    // should still be open below would already have been dropped for their silence.
    QTest::qWait(50);
    // The ones that waited longest made room for the newer ones.
    for (int i = 0; i < int(silent.size()); ++i)
        QCOMPARE(hungUp(*silent[size_t(i)]), i < extra);
    // The newer ones are hung up on once they have been silent for too long.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(silent.begin(), silent.end(),
                                         [](const auto& caller) { return hungUp(*caller); }),
                             SingleInstance::callerIdleMs + 2000);
    QCOMPARE(commands.size(), 0);
    answersAnother(holder, commands);
}

void TestSingleInstance::lockFolder_data() {
    QTest::addColumn<Setup>("runtime");
    QTest::addColumn<Setup>("temp");
    QTest::addColumn<QString>("used"); // runtime, temp or cache
    // The expected order is runtime, temp, cache. Where temp is absent and still expected, the
    // program has to make that folder itself.
    QTest::newRow("runtime folder") << Setup::privateFolder << Setup::absent << u"runtime"_s;
    QTest::newRow("no runtime folder") << Setup::unset << Setup::absent << u"temp"_s;
    QTest::newRow("runtime folder not absolute") << Setup::relative << Setup::absent << u"temp"_s;
    QTest::newRow("runtime folder a link") << Setup::linkToPrivate << Setup::absent << u"temp"_s;
    QTest::newRow("runtime folder open to others")
        << Setup::openToOthers << Setup::absent << u"temp"_s;
    QTest::newRow("runtime folder another user's")
        << Setup::othersFolder << Setup::absent << u"temp"_s;
    QTest::newRow("runtime folder too long for a socket")
        << Setup::tooLongForASocket << Setup::absent << u"temp"_s;
    QTest::newRow("runtime folder with no room for the lock")
        << Setup::lockCannotBeMade << Setup::absent << u"temp"_s;
    QTest::newRow("own temporary folder there already")
        << Setup::unset << Setup::privateFolder << u"temp"_s;
    QTest::newRow("own temporary folder a link")
        << Setup::unset << Setup::linkToPrivate << u"cache"_s;
    QTest::newRow("own temporary folder open to others")
        << Setup::unset << Setup::openToOthers << u"cache"_s;
    // With both folders belonging to someone else, the search goes on to the cache.
    QTest::newRow("own temporary folder another user's")
        << Setup::othersFolder << Setup::othersFolder << u"cache"_s;
}

// The lock and the socket lie in the first folder that is the user's alone, a second start
// finds them there, and a folder that is not is left exactly as it was.
void TestSingleInstance::lockFolder() {
    QFETCH(Setup, runtime);
    QFETCH(Setup, temp);
    QFETCH(QString, used);
    // The last part alone has 120 letters, more than the 108 bytes of a socket address on Linux.
    const QString runtimeFolder = m_home->filePath(
        runtime == Setup::tooLongForASocket ? u"runtime/"_s + QString(120, u'r') : u"runtime"_s);
    const QString tempFolder = m_home->filePath(u"tmp/tenmado-%1"_s.arg(::geteuid()));
    if (!arrange(runtimeFolder, runtime) || !arrange(tempFolder, temp))
        QSKIP("this needs root and a user nobody");
    if (runtime == Setup::unset)
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtime == Setup::relative ? QByteArray("runtime")
                                                              : QFile::encodeName(runtimeFolder));
    // lstat looks at a link itself, not at its target. For an absent folder the call fails and the
    // zeros stay, but they are compared only when something was set up there.
    struct stat tempBefore {};
    ::lstat(QFile::encodeName(tempFolder).constData(), &tempBefore);

    SingleInstance holder(display);
    QVERIFY(holder.claim());
    QVERIFY(holder.listen());
    const QString folder = QFileInfo(holder.socketPath()).path();
    // The folder in the cache is named after the machine, the one in the temporary folder after
    // the user's number.
    const QString expected =
        used == u"runtime"_s ? runtimeFolder
        : used == u"temp"_s  ? tempFolder
                             : m_home->filePath(u"cache/tenmado-"_s) + QSysInfo::machineHostName();
    QCOMPARE(folder, expected);
    struct stat info {};
    QVERIFY(::lstat(QFile::encodeName(folder).constData(), &info) == 0);
    QVERIFY(S_ISDIR(info.st_mode));
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode has to be
    // exactly 0700.
    QCOMPARE(info.st_mode & 07777, 0700u);
    QCOMPARE(info.st_uid, ::geteuid());
    // Here the temporary folder was set up but passed over, so its mode and owner must be as
    // before.
    if (used != u"temp"_s && temp != Setup::absent) {
        struct stat tempAfter {};
        QVERIFY(::lstat(QFile::encodeName(tempFolder).constData(), &tempAfter) == 0);
        QCOMPARE(tempAfter.st_mode, tempBefore.st_mode);
        QCOMPARE(tempAfter.st_uid, tempBefore.st_uid);
        // A link fails this test, as lstat described the link, so only real folders are checked
        // for content. QDir::System makes sockets count too; without it one left behind would be
        // overlooked.
        if (S_ISDIR(tempAfter.st_mode))
            QVERIFY(
                QDir(tempFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
    }
    // The setup with no room for the lock is not among these, because its folder already contains
    // the link that arrange() put there.
    if (runtime == Setup::othersFolder || runtime == Setup::openToOthers ||
        runtime == Setup::tooLongForASocket)
        QVERIFY(
            QDir(runtimeFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));

    SingleInstance later(display);
    QVERIFY(!later.claim());
    // claim() also fails when no folder can be used, and unplaced() tells that apart from a lock
    // held by another.
    QVERIFY(!later.unplaced());
    QCOMPARE(later.socketPath(), holder.socketPath());
    QSignalSpy commands(&holder, &SingleInstance::commandReceived);
    answersAnother(holder, commands);
}

// A program that found no room for its lock in the runtime folder keeps it in the next one;
// a start that finds room there again still finds that program.
void TestSingleInstance::aHolderInALaterFolderIsFound() {
    const QString runtimeFolder = m_home->filePath(u"runtime"_s);
    QVERIFY(arrange(runtimeFolder, Setup::lockCannotBeMade));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
    SingleInstance holder(display);
    QVERIFY(holder.claim());
    QVERIFY(holder.listen());
    QVERIFY(!holder.socketPath().startsWith(runtimeFolder));
    QSignalSpy commands(&holder, &SingleInstance::commandReceived);

    // With the link gone the runtime folder would do again. The later start must not settle there
    // before it has found the holder in the next folder.
    QVERIFY(QFile::remove(runtimeFolder + u"/tenmado-display_42.lock"_s));
    SingleInstance later(display);
    bool claimed = true;
    auto sent = std::async(std::launch::async, [&] { return later.send("eyes", 5000, &claimed); });
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(0s) == std::future_status::ready, 10000);
    QVERIFY(sent.get());
    QVERIFY(!claimed);
    QCOMPARE(later.socketPath(), holder.socketPath());
    QCOMPARE(commands.size(), 1);
}

void TestSingleInstance::withoutAFolderNothingIsMadeAndNothingSent() {
    const QString runtimeFolder = m_home->filePath(u"runtime"_s);
    const QString tempFolder = m_home->filePath(u"tmp/tenmado-%1"_s.arg(::geteuid()));
    // Each place is ruled out in its own way: the runtime folder is open to others, the temporary
    // one is a link, and the cache has no path once its variables are unset.
    QVERIFY(arrange(runtimeFolder, Setup::openToOthers));
    QVERIFY(arrange(tempFolder, Setup::linkToPrivate));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
    // Without XDG_CACHE_HOME the cache would be looked for below HOME, so both have to go. init()
    // sets the first again for the next test.
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("HOME");

    SingleInstance first(display);
    QVERIFY(!first.claim());
    QVERIFY(first.unplaced());
    // Only two entries, since without the variables there is no cache folder to try.
    QCOMPARE(first.foldersTried(), (QStringList{runtimeFolder, tempFolder}));
    QVERIFY(!first.listen());
    QVERIFY(QDir(runtimeFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
    // Looks behind the link, where files would have ended up had the program followed it.
    QVERIFY(QDir(tempFolder + u".real"_s)
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));

    SingleInstance second(display);
    bool claimed = true;
    // Far below the 5000 ms that send() is allowed: with no folder it has to give up at once
    // instead of waiting for a holder. No second thread is needed, as there is no holder to keep
    // running.
    QDeadlineTimer quick(1000);
    QVERIFY(!second.send("quit", 5000, &claimed));
    QVERIFY(!quick.hasExpired());
    QVERIFY(!claimed);
    QVERIFY(second.unplaced());
}

void TestSingleInstance::oneProgramWhateverTheRuntimeFolder_data() {
    QTest::addColumn<QString>("first");  // the first start's runtime folder, or none
    QTest::addColumn<QString>("second"); // the later start's
    QTest::newRow("another runtime folder") << u"runtime-a"_s << u"runtime-b"_s;
    QTest::newRow("none later") << u"runtime-a"_s << QString();
    QTest::newRow("none first") << QString() << u"runtime-b"_s;
}

// As after su, or from another session: the runtime folder differs, the program is the same.
void TestSingleInstance::oneProgramWhateverTheRuntimeFolder() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    const auto useRuntime = [this](const QString& name) {
        // A null name stands for a session without a runtime folder.
        if (name.isNull()) {
            qunsetenv("XDG_RUNTIME_DIR");
            return;
        }
        // mkdir fails on an existing folder, so the two names within a row must differ.
        QVERIFY(arrange(m_home->filePath(name), Setup::privateFolder));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home->filePath(name)));
    };
    useRuntime(first);
    SingleInstance holder(display);
    QVERIFY(holder.claim());
    QVERIFY(holder.listen());
    QSignalSpy commands(&holder, &SingleInstance::commandReceived);

    // From here on the environment is that of the later start; the holder keeps the socket it
    // already made.
    useRuntime(second);
    SingleInstance later(display);
    QVERIFY(!later.claim());
    QCOMPARE(later.socketPath(), holder.socketPath());
    bool claimed = true;
    auto sent = std::async(std::launch::async, [&] { return later.send("eyes", 5000, &claimed); });
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(0s) == std::future_status::ready, 10000);
    QVERIFY(sent.get());
    QVERIFY(!claimed);
    QCOMPARE(commands.size(), 1);
}

// Supplies a main with a QCoreApplication, whose event loop the holder and the waits need. The
// .moc file has to be included here because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
