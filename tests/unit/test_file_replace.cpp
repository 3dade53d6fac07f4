#include "profile/file_replace.h"
#include "profile/profile_file.h"
#include "support/fat_disk.h"
#include "support/other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using profile::SaveError;
using Reason = profile::SaveError::Reason;

namespace {

// Why a save failed, for a failing test's message.
QByteArray told(const SaveError& error) {
    return "reason " + QByteArray::number(int(error.reason)) + ", errno " +
           QByteArray::number(error.error);
}

const QByteArray oldBytes = "[EXE]\r\nTitle0=old\r\nEXE_N0=/bin/old\r\n";

// A disk that fails one system call of a save, the way a real one does at that step.
struct Fault {
    QByteArray call; // "" for none
    int skip = 0;    // calls of that kind that succeed first
    int error = 0;
    bool noUnnamedFiles = false; // a file system without O_TMPFILE
};
Fault fault;

bool due(const char* call) {
    if (fault.call != call)
        return false;
    return fault.skip-- == 0;
}

int faultyOpenat(int folder, const char* name, int flags, mode_t mode) {
    if (fault.noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (due("openat")) {
        errno = fault.error;
        return -1;
    }
    return ::openat(folder, name, flags, mode);
}

// A full disk takes what fits and then refuses the rest.
ssize_t faultyWrite(int fd, const void* data, size_t size) {
    if (due("write")) {
        errno = fault.error;
        return -1;
    }
    if (fault.call == "write" && size > 1)
        return ::write(fd, data, size / 2);
    return ::write(fd, data, size);
}

int faultyFsync(int fd) {
    if (due("fsync")) {
        errno = fault.error;
        return -1;
    }
    return ::fsync(fd);
}

int faultyLinkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (due("linkat")) {
        errno = fault.error;
        return -1;
    }
    return ::linkat(fromFolder, from, toFolder, to, flags);
}

int faultyRenameat(int fromFolder, const char* from, int toFolder, const char* to) {
    if (due("renameat")) {
        errno = fault.error;
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
}

// close() reports the failure, but the descriptor is gone all the same.
int faultyClose(int fd) {
    const int rc = ::close(fd);
    if (due("close")) {
        errno = fault.error;
        return -1;
    }
    return rc;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sorted by code point, so lists can be compared as written.
QStringList everything(const QString& folder) {
    QStringList names = QDir(folder).entryList(
        QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::NoSort);
    names.sort();
    return names;
}

bool save(const QString& path, const QString& title, const QString& program, SaveError* error) {
    return profile::writeStrings(path, u"EXE"_s, {{u"Title0"_s, title}, {u"EXE_N0"_s, program}},
                                 error);
}

// A file system of a chosen size of its own, so that a full disk is a real one.
class SmallDisk {
public:
    explicit SmallDisk(const QString& size) {
        if (!m_dir.isValid())
            return;
        const QByteArray options = "size=" + size.toLatin1() + ",mode=0755";
        m_mounted = ::mount("tenmado-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            options.constData()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Fills the disk, then gives back `free` bytes.
    bool fill(qint64 free) {
        const QByteArray chunk(4096, 'f');
        QFile filler(filePath(u"filler"_s));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        while (filler.write(chunk) == chunk.size() && filler.flush()) {
        }
        filler.close();
        const qint64 full = QFileInfo(filler).size();
        return full > free && filler.resize(full - free);
    }
    bool makeReadOnly() {
        return ::mount(nullptr, QFile::encodeName(m_dir.path()).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// What the child saves in turn: a title and a path from the same save, and enough bytes that
// a kill often lands in the middle of writing them.
QString titleOf(int i) {
    return u"entry %1 "_s.arg(i) + QString(120000, u'タ');
}
QString programOf(int i) {
    return u"/opt/%1/"_s.arg(i) + QString(60000, u'p');
}

// One of two programs saving one list at once: each save adds a key of its own, so a save that
// started from a list older than the other's last one would lose the other's key.
int saveKeys(const QString& path, const QString& prefix, int count) {
    for (int i = 0; i < count; ++i) {
        SaveError error;
        if (!profile::writeStrings(path, u"EXE"_s, {{prefix + QString::number(i), u"v"_s}},
                                   &error)) {
            qCritical("save %d failed: %s", i, told(error).constData());
            return 1;
        }
    }
    return 0;
}

// What a file carries besides its bytes, as the system's own tools show it.
QString carried(const QString& path) {
    QProcess acl;
    acl.start(u"getfacl"_s, {u"-c"_s, u"-p"_s, path});
    acl.waitForFinished();
    QProcess attributes;
    attributes.start(u"getfattr"_s, {u"-d"_s, u"--absolute-names"_s, path});
    attributes.waitForFinished();
    struct stat st;
    ::stat(QFile::encodeName(path).constData(), &st);
    return u"owner %1:%2 mode %3\n"_s.arg(st.st_uid).arg(st.st_gid).arg(st.st_mode & 07777, 0, 8) +
           QString::fromLocal8Bit(acl.readAllStandardOutput()) +
           QString::fromLocal8Bit(attributes.readAllStandardOutput()).replace(path, u"(file)"_s);
}

bool runTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

int saveForever(const QString& path) {
    for (int i = 1;; ++i) {
        SaveError error;
        if (!save(path, titleOf(i), programOf(i), &error)) {
            qCritical("save failed: %s", told(error).constData());
            return 1;
        }
    }
}

} // namespace

class TestFileReplace : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void failureAtEachStep_data();
    void failureAtEachStep();
    void fullDisk_data();
    void fullDisk();
    void readOnlyDisk();
    void leftoversOfOurOwnAreRemoved();
    void keepsPermissionsAndLinks();
    void killedSaveLeavesOldOrNew();
    void savesAtOnceLoseNothing_data();
    void savesAtOnceLoseNothing();
    void saveThatDoesNotEndIsWaitedForAWhile();
    void keepsWhatTheFileCarries_data();
    void keepsWhatTheFileCarries();
    void anotherUsersFileIsNotTakenOver_data();
    void anotherUsersFileIsNotTakenOver();
    void usersCopyOpensNoMoreThanItsStart_data();
    void usersCopyOpensNoMoreThanItsStart();
};

void TestFileReplace::init() {
    fault = {};
    filereplace::systemCalls() = {faultyOpenat, faultyWrite,    faultyFsync,
                                  faultyLinkat, faultyRenameat, faultyClose};
}

void TestFileReplace::cleanup() {
    fault = {};
}

void TestFileReplace::failureAtEachStep_data() {
    QTest::addColumn<bool>("noUnnamedFiles");
    QTest::addColumn<QByteArray>("call");
    QTest::addColumn<int>("skip");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("replaced");
    for (const bool named : {false, true}) {
        const auto row = [named](const char* step) {
            return &QTest::newRow(qPrintable((named ? u"without unnamed files: "_s : QString()) +
                                             QLatin1String(step)));
        };
        // openat: the folder first, then the new file.
        *row("folder cannot be opened") << named << QByteArray("openat") << 0 << EACCES << false;
        *row("new file on a full disk") << named << QByteArray("openat") << 1 << ENOSPC << false;
        *row("new file on a read-only disk")
            << named << QByteArray("openat") << 1 << EROFS << false;
        *row("write on a full disk") << named << QByteArray("write") << 1 << ENOSPC << false;
        *row("write over quota") << named << QByteArray("write") << 0 << EDQUOT << false;
        *row("write fails") << named << QByteArray("write") << 1 << EIO << false;
        *row("sync on a full disk") << named << QByteArray("fsync") << 0 << ENOSPC << false;
        *row("sync fails") << named << QByteArray("fsync") << 0 << EIO << false;
        *row("close reports a lost write") << named << QByteArray("close") << 0 << EIO << false;
        *row("rename on a full disk") << named << QByteArray("renameat") << 0 << ENOSPC << false;
        *row("rename fails") << named << QByteArray("renameat") << 0 << EIO << false;
        // The folder's own sync comes after the rename: the new file is whole, but the user
        // hears that it may not survive a power cut.
        *row("folder sync fails") << named << QByteArray("fsync") << 1 << EIO << true;
        if (!named) {
            *row("naming on a full disk") << named << QByteArray("linkat") << 0 << ENOSPC << false;
            *row("naming fails") << named << QByteArray("linkat") << 0 << EIO << false;
        }
    }
}

// Whatever step fails, the file holds its old bytes or all of the new ones, the caller hears
// why, and nothing but the file is left in its folder.
void TestFileReplace::failureAtEachStep() {
    QFETCH(bool, noUnnamedFiles);
    QFETCH(QByteArray, call);
    QFETCH(int, skip);
    QFETCH(int, error);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"MadoList.ini"_s);
    QVERIFY(writeFile(path, oldBytes));
    // More than a page, so a full disk can take part of it.
    const QString title = QString(3000, u'x');

    fault = {call, skip, error, noUnnamedFiles};
    SaveError why;
    QVERIFY(!save(path, title, u"/bin/new"_s, &why));
    QVERIFY2(fault.skip < 0, "the fault was never reached");
    fault = {};
    QCOMPARE(why, SaveError(Reason::system, error));
    const QByteArray newBytes = "[EXE]\r\nTitle0=" + title.toLatin1() + "\r\nEXE_N0=/bin/new\r\n";
    QCOMPARE(contents(path), replaced ? newBytes : oldBytes);
    QCOMPARE(everything(dir.path()), QStringList{u"MadoList.ini"_s});
}

void TestFileReplace::fullDisk_data() {
    QTest::addColumn<qint64>("free");
    QTest::addColumn<int>("size");
    QTest::newRow("no byte free") << qint64(0) << 900;
    QTest::newRow("one page free, two needed") << qint64(4096) << 6000;
}

void TestFileReplace::fullDisk() {
    QFETCH(qint64, free);
    QFETCH(int, size);
    filereplace::systemCalls() = {};
    SmallDisk disk(u"256k"_s);
    if (!disk.mounted())
        QSKIP("cannot mount a small file system here (needs root)");
    filereplace::systemCalls() = {faultyOpenat, faultyWrite,    faultyFsync,
                                  faultyLinkat, faultyRenameat, faultyClose};
    const QString path = disk.filePath(u"MadoList.ini"_s);
    QVERIFY(writeFile(path, oldBytes));
    QVERIFY(disk.fill(free));

    SaveError why;
    QVERIFY(!save(path, QString(size, u'n'), u"/bin/new"_s, &why));
    QCOMPARE(why, SaveError(Reason::system, ENOSPC));
    QCOMPARE(contents(path), oldBytes);
    QCOMPARE(everything(disk.path()), (QStringList{u"MadoList.ini"_s, u"filler"_s}));
    // Once there is room again the same save goes through.
    QVERIFY(QFile::remove(disk.filePath(u"filler"_s)));
    QVERIFY2(save(path, QString(size, u'n'), u"/bin/new"_s, &why), told(why).constData());
    QCOMPARE(profile::readString(path, u"EXE"_s, u"EXE_N0"_s), u"/bin/new"_s);
}

void TestFileReplace::readOnlyDisk() {
    SmallDisk disk(u"64k"_s);
    if (!disk.mounted())
        QSKIP("cannot mount a small file system here (needs root)");
    const QString path = disk.filePath(u"MadoList.ini"_s);
    QVERIFY(writeFile(path, oldBytes));
    QVERIFY(disk.makeReadOnly());
    SaveError why;
    QVERIFY(!save(path, u"new"_s, u"/bin/new"_s, &why));
    QCOMPARE(why, SaveError(Reason::system, EROFS));
    QCOMPARE(contents(path), oldBytes);
}

void TestFileReplace::leftoversOfOurOwnAreRemoved() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"MadoList.ini"_s);
    QVERIFY(writeFile(path, oldBytes));
    const QString prefix = filereplace::pendingNamePrefix(u"MadoList.ini"_s);
    const QStringList ours{prefix + u"AbCdEf12"_s, prefix + u"x"_s};
    const QStringList others{u"MadoList.ini.bak"_s, u".MadoList.ini.swp"_s,
                             u"Other.ini.saving-AbCdEf12"_s};
    // One still being written by a save that lives, where the folder's lock did not keep the
    // two apart: its own lock keeps it.
    const QString live = prefix + u"Live0000"_s;
    for (const QString& name : ours + others + QStringList{live})
        QVERIFY(writeFile(dir.filePath(name), "leftover"));
    QVERIFY(QDir(dir.path()).mkdir(prefix + u"folder"_s));
    const int held = ::open(QFile::encodeName(dir.filePath(live)).constData(), O_WRONLY);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);

    SaveError why;
    QVERIFY2(save(path, u"new"_s, u"/bin/new"_s, &why), told(why).constData());
    QStringList expected = others + QStringList{u"MadoList.ini"_s, prefix + u"folder"_s, live};
    expected.sort();
    QCOMPARE(everything(dir.path()), expected);

    // Once that save is gone, its file is a leftover like the others.
    ::close(held);
    QVERIFY2(save(path, u"newer"_s, u"/bin/newer"_s, &why), told(why).constData());
    expected.removeOne(live);
    QCOMPARE(everything(dir.path()), expected);
}

void TestFileReplace::keepsPermissionsAndLinks() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(u"lists/MadoList.ini"_s);
    const QString link = dir.filePath(u"MadoList.ini"_s);
    QVERIFY(QDir().mkpath(dir.filePath(u"lists"_s)));
    QVERIFY(writeFile(real, oldBytes));
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    QVERIFY(QFile::link(real, link));

    SaveError why;
    QVERIFY2(save(link, u"new"_s, u"/bin/new"_s, &why), told(why).constData());
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    QCOMPARE(profile::readString(real, u"EXE"_s, u"Title0"_s), u"new"_s);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
}

// The real save, in a process of its own, killed at random moments: after every kill the file
// is whole, with a title and a path from one and the same save.
void TestFileReplace::killedSaveLeavesOldOrNew() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"MadoList.ini"_s);
    SaveError why;
    QVERIFY(save(path, titleOf(0), programOf(0), &why));
    const QString self = QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
    QRandomGenerator random(20261220);
    int rounds = 0;
    int saves = 0;
    int leftovers = 0;
    for (; rounds < 300; ++rounds) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TENMADO_SAVE_LOOP"_s, path);
        child.setProcessEnvironment(env);
        child.start(self, {});
        QVERIFY(child.waitForStarted());
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(2000, 40000)));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QStringList values = profile::readStrings(path, u"EXE"_s, {u"Title0"_s, u"EXE_N0"_s});
        const int i = values[0].section(u' ', 1, 1).toInt();
        QCOMPARE(values[0], titleOf(i));
        QCOMPARE(values[1], programOf(i));
        saves = qMax(saves, i);
        leftovers += everything(dir.path()).size() - 1;
    }
    // Killed between naming the new file and renaming it, a save leaves it behind; the next
    // one removes it.
    QVERIFY(save(path, titleOf(0), programOf(0), &why));
    QCOMPARE(everything(dir.path()), QStringList{u"MadoList.ini"_s});
    qInfo("%d kills, %d saves finished between them, %d leftovers seen", rounds, saves, leftovers);
}

void TestFileReplace::savesAtOnceLoseNothing_data() {
    QTest::addColumn<bool>("fat");
    QTest::newRow("temporary folder") << false;
    QTest::newRow("FUSE FAT disk, without unnamed files") << true;
}

// Two programs saving one list at the same time, each its own entries: every save of either
// is in the list at the end, none of them fails, and nothing is left beside the list.
void TestFileReplace::savesAtOnceLoseNothing() {
    QFETCH(bool, fat);
    filereplace::systemCalls() = {};
    std::unique_ptr<FatDisk> disk;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.path();
    if (fat) {
        disk = std::make_unique<FatDisk>();
        if (!disk->mounted())
            QSKIP(qPrintable(disk->why()));
        folder = disk->path();
    }
    const QString path = folder + u"/MadoList.ini"_s;
    // Large enough that each save takes a while to read and write.
    QVERIFY(writeFile(path, "[EXE]\r\nTitle0=x\r\n[Other]\r\n" + QByteArray(200000, 'p') + "\r\n"));
    constexpr int saves = 100;
    const QString self = QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
    std::array<QProcess, 2> programs;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TENMADO_SAVE_KEYS"_s, path);
        env.insert(u"TENMADO_SAVE_PREFIX"_s, i == 0 ? u"A"_s : u"B"_s);
        env.insert(u"TENMADO_SAVE_COUNT"_s, QString::number(saves));
        programs[i].setProcessEnvironment(env);
        programs[i].setProcessChannelMode(QProcess::MergedChannels);
    }
    for (QProcess& program : programs)
        program.start(self, {});
    for (QProcess& program : programs) {
        QVERIFY(program.waitForFinished(120000));
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 program.readAll().constData());
    }
    QStringList keys;
    for (int i = 0; i < saves; ++i)
        keys << u"A%1"_s.arg(i) << u"B%1"_s.arg(i);
    QStringList lost;
    const QStringList values = profile::readStrings(path, u"EXE"_s, keys);
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (values[k] != u"v"_s)
            lost << keys[k];
    }
    QVERIFY2(lost.isEmpty(), qPrintable(u"lost: "_s + lost.join(u' ')));
    QCOMPARE(profile::readString(path, u"EXE"_s, u"Title0"_s), u"x"_s);
    QCOMPARE(everything(folder), QStringList{u"MadoList.ini"_s});
}

// A save that holds the folder's lock and does not end (a program stopped in a debugger) does
// not hang the next one: it gives up after a while and says why, leaving the file as it was.
void TestFileReplace::saveThatDoesNotEndIsWaitedForAWhile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"MadoList.ini"_s);
    QVERIFY(writeFile(path, oldBytes));
    const int held = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(held >= 0);
    auto release = qScopeGuard([held] { ::close(held); });
    QCOMPARE(::flock(held, LOCK_EX), 0);
    const auto wait = filereplace::lockWait();
    const auto restore = qScopeGuard([wait] { filereplace::lockWait() = wait; });
    filereplace::lockWait() = std::chrono::milliseconds(200);

    SaveError why;
    QVERIFY(!save(path, u"new"_s, u"/bin/new"_s, &why));
    QCOMPARE(why, SaveError(Reason::system, EWOULDBLOCK));
    QCOMPARE(contents(path), oldBytes);
    release.dismiss();
    ::close(held);
    QVERIFY2(save(path, u"new"_s, u"/bin/new"_s, &why), told(why).constData());
    QCOMPARE(everything(dir.path()), QStringList{u"MadoList.ini"_s});
}

void TestFileReplace::keepsWhatTheFileCarries_data() {
    QTest::addColumn<QStringList>("fileAcl");   // setfacl -m on the file, or none
    QTest::addColumn<QStringList>("folderAcl"); // setfacl -m on the folder, after the file
    QTest::addColumn<bool>("givenAway");        // owned by nobody:nogroup
    QTest::newRow("ACL entries: the group keeps reading only")
        << QStringList{u"u:nobody:rw,g::r,o::-"_s} << QStringList() << false;
    QTest::newRow("no ACL in a folder whose default ACL came later")
        << QStringList() << QStringList{u"d:u:nobody:rwx"_s} << false;
    QTest::newRow("another user's file, saved by root")
        << QStringList{u"u:root:rw"_s} << QStringList() << true;
}

// Owner and group, permission bits, ACL and user attributes are the old file's after a save.
void TestFileReplace::keepsWhatTheFileCarries() {
    QFETCH(QStringList, fileAcl);
    QFETCH(QStringList, folderAcl);
    QFETCH(bool, givenAway);
    if (QStandardPaths::findExecutable(u"setfacl"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"setfattr"_s).isEmpty())
        QSKIP("setfacl or setfattr is not installed");
    if (givenAway && ::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"lists"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/MadoList.ini"_s;
    QVERIFY(writeFile(path, oldBytes));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    if (givenAway) {
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        QVERIFY(nobody && nogroup);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nogroup->gr_gid), 0);
    }
    for (const QString& acl : fileAcl) {
        if (!runTool(u"setfacl"_s, {u"-m"_s, acl, path}))
            QSKIP("this file system keeps no ACL");
    }
    QVERIFY(runTool(u"setfattr"_s, {u"-n"_s, u"user.origin"_s, u"-v"_s, u"shipped"_s, path}));
    QVERIFY(runTool(u"setfattr"_s, {u"-n"_s, u"user.empty"_s, path}));
    for (const QString& acl : folderAcl)
        QVERIFY(runTool(u"setfacl"_s, {u"-m"_s, acl, folder}));
    const QString before = carried(path);

    SaveError why;
    QVERIFY2(save(path, u"new"_s, u"/bin/new"_s, &why), told(why).constData());
    QCOMPARE(profile::readString(path, u"EXE"_s, u"Title0"_s), u"new"_s);
    QCOMPARE(carried(path), before);
}

void TestFileReplace::anotherUsersFileIsNotTakenOver_data() {
    QTest::addColumn<bool>("othersFile"); // root's file, or nobody's of a group not theirs
    QTest::newRow("another user's file that all may write") << true;
    QTest::newRow("the user's own file of a group not theirs") << false;
}

// Saved as it is by a user who may write it, the file would become theirs: it is left alone.
void TestFileReplace::anotherUsersFileIsNotTakenOver() {
    QFETCH(bool, othersFile);
    const QByteArray given = qgetenv("TENMADO_SHARED_LIST");
    if (::geteuid() == 0) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath(u"shared"_s);
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QString path = folder + u"/MadoList.ini"_s;
        QVERIFY(writeFile(path, oldBytes));
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        if (!othersFile)
            QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), othersFile ? 0666 : 0664), 0);
        struct stat owned;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &owned), 0);
        qputenv("TENMADO_SHARED_LIST", QFile::encodeName(path));
        const auto unset = qScopeGuard([] { qunsetenv("TENMADO_SHARED_LIST"); });
        rerunAsOrdinaryUser();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(contents(path), oldBytes);
        struct stat now;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &now), 0);
        QCOMPARE(now.st_uid, owned.st_uid);
        QCOMPARE(now.st_gid, owned.st_gid);
        QCOMPARE(everything(folder), QStringList{u"MadoList.ini"_s});
        return;
    }
    if (given.isEmpty())
        QSKIP("only root can give a file to another user");
    const QString path = QFile::decodeName(given);
    QVERIFY(QFileInfo(path).isWritable());
    QVERIFY(!filereplace::mayReplace(path));
    SaveError why;
    QVERIFY(!save(path, u"new"_s, u"/bin/new"_s, &why));
    QCOMPARE(why, SaveError(Reason::ownerNotKept));
}

void TestFileReplace::usersCopyOpensNoMoreThanItsStart_data() {
    QTest::addColumn<int>("startMode");
    QTest::addColumn<int>("copyMode");
    QTest::newRow("private and read-only") << 0400 << 0600;
    QTest::newRow("for its group") << 0640 << 0640;
    QTest::newRow("for everyone") << 0644 << 0644;
    QTest::newRow("written by everyone") << 0666 << 0644;
}

// The user's own copy of a starting list is as open as the umask makes a new file, and no
// more than the starting list was to others; the user may always change it.
void TestFileReplace::usersCopyOpensNoMoreThanItsStart() {
    QFETCH(int, startMode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString start = dir.filePath(u"start.ini"_s);
    QVERIFY(writeFile(start, oldBytes));
    QCOMPARE(::chmod(QFile::encodeName(start).constData(), mode_t(startMode)), 0);
    const QString own = dir.filePath(u"own/MadoList.ini"_s);
    const mode_t mask = ::umask(022);
    const auto restore = qScopeGuard([mask] { ::umask(mask); });
    SaveError why;
    QVERIFY2(profile::writeStrings(own, u"EXE"_s, {{u"Title1"_s, u"new"_s}}, &why, start),
             told(why).constData());
    QCOMPARE(contents(own), oldBytes + "Title1=new\r\n");
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(own).constData(), &st), 0);
    QTEST(int(st.st_mode & 07777), "copyMode");
}

int main(int argc, char* argv[]) {
    if (const char* path = std::getenv("TENMADO_SAVE_LOOP"))
        return saveForever(QFile::decodeName(path));
    if (const char* path = std::getenv("TENMADO_SAVE_KEYS"))
        return saveKeys(QFile::decodeName(path), qEnvironmentVariable("TENMADO_SAVE_PREFIX"),
                        qEnvironmentVariableIntValue("TENMADO_SAVE_COUNT"));
    TestFileReplace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_file_replace.moc"
