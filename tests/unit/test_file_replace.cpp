#include "profile/file_replace.h"
#include "profile/profile_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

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

bool save(const QString& path, const QString& title, const QString& program, QString* error) {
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

int saveForever(const QString& path) {
    for (int i = 1;; ++i) {
        QString error;
        if (!save(path, titleOf(i), programOf(i), &error)) {
            qCritical("save failed: %s", qPrintable(error));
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
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("replaced");
    const QString full = u"ディスクに空きがありません"_s;
    const QString failing = u"ディスクの読み書きに失敗しました"_s;
    for (const bool named : {false, true}) {
        const auto row = [named](const char* step) {
            return &QTest::newRow(qPrintable((named ? u"without unnamed files: "_s : QString()) +
                                             QLatin1String(step)));
        };
        // openat: the folder first, then the new file.
        *row("folder cannot be opened") << named << QByteArray("openat") << 0 << EACCES
                                        << u"書き込みが許可されていません"_s << false;
        *row("new file on a full disk")
            << named << QByteArray("openat") << 1 << ENOSPC << full << false;
        *row("new file on a read-only disk") << named << QByteArray("openat") << 1 << EROFS
                                             << u"読み取り専用のディスクです"_s << false;
        *row("write on a full disk")
            << named << QByteArray("write") << 1 << ENOSPC << full << false;
        *row("write over quota") << named << QByteArray("write") << 0 << EDQUOT
                                 << u"ディスクの使用量の上限に達しています"_s << false;
        *row("write fails") << named << QByteArray("write") << 1 << EIO << failing << false;
        *row("sync on a full disk") << named << QByteArray("fsync") << 0 << ENOSPC << full << false;
        *row("sync fails") << named << QByteArray("fsync") << 0 << EIO << failing << false;
        *row("close reports a lost write")
            << named << QByteArray("close") << 0 << EIO << failing << false;
        *row("rename on a full disk")
            << named << QByteArray("renameat") << 0 << ENOSPC << full << false;
        *row("rename fails") << named << QByteArray("renameat") << 0 << EIO << failing << false;
        // The folder's own sync comes after the rename: the new file is whole, but the user
        // hears that it may not survive a power cut.
        *row("folder sync fails") << named << QByteArray("fsync") << 1 << EIO << failing << true;
        if (!named) {
            *row("naming on a full disk")
                << named << QByteArray("linkat") << 0 << ENOSPC << full << false;
            *row("naming fails") << named << QByteArray("linkat") << 0 << EIO << failing << false;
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
    QFETCH(QString, reason);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"MadoList.ini"_s);
    QVERIFY(writeFile(path, oldBytes));
    // More than a page, so a full disk can take part of it.
    const QString title = QString(3000, u'x');

    fault = {call, skip, error, noUnnamedFiles};
    QString why;
    QVERIFY(!save(path, title, u"/bin/new"_s, &why));
    QVERIFY2(fault.skip < 0, "the fault was never reached");
    fault = {};
    QCOMPARE(why, reason);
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

    QString why;
    QVERIFY(!save(path, QString(size, u'n'), u"/bin/new"_s, &why));
    QCOMPARE(why, u"ディスクに空きがありません"_s);
    QCOMPARE(contents(path), oldBytes);
    QCOMPARE(everything(disk.path()), (QStringList{u"MadoList.ini"_s, u"filler"_s}));
    // Once there is room again the same save goes through.
    QVERIFY(QFile::remove(disk.filePath(u"filler"_s)));
    QVERIFY2(save(path, QString(size, u'n'), u"/bin/new"_s, &why), qPrintable(why));
    QCOMPARE(profile::readString(path, u"EXE"_s, u"EXE_N0"_s), u"/bin/new"_s);
}

void TestFileReplace::readOnlyDisk() {
    SmallDisk disk(u"64k"_s);
    if (!disk.mounted())
        QSKIP("cannot mount a small file system here (needs root)");
    const QString path = disk.filePath(u"MadoList.ini"_s);
    QVERIFY(writeFile(path, oldBytes));
    QVERIFY(disk.makeReadOnly());
    QString why;
    QVERIFY(!save(path, u"new"_s, u"/bin/new"_s, &why));
    QCOMPARE(why, u"読み取り専用のディスクです"_s);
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
    for (const QString& name : ours + others)
        QVERIFY(writeFile(dir.filePath(name), "leftover"));
    QVERIFY(QDir(dir.path()).mkdir(prefix + u"folder"_s));

    QString why;
    QVERIFY2(save(path, u"new"_s, u"/bin/new"_s, &why), qPrintable(why));
    QStringList expected = others + QStringList{u"MadoList.ini"_s, prefix + u"folder"_s};
    expected.sort();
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

    QString why;
    QVERIFY2(save(link, u"new"_s, u"/bin/new"_s, &why), qPrintable(why));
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
    QString why;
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

int main(int argc, char* argv[]) {
    if (const char* path = std::getenv("TENMADO_SAVE_LOOP"))
        return saveForever(QFile::decodeName(path));
    TestFileReplace test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_file_replace.moc"
