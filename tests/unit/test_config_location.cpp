/*
 * Checks which list file is read and which one is saved to: the one beside the program, the user's
 * own in the configuration folder, or a shared one from $XDG_CONFIG_DIRS. init() makes a fresh
 * temporary folder and points both XDG variables into it, so the user's real lists play no part.
 * location() builds one arrangement of files and permissions from each row, then compares both
 * paths. Rows name the places by word, because the temporary folder's path is not known before the
 * test runs.
 */
#include "launcher/config_location.h"
#include "profile/profile_file.h"
#include "support/other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestConfigLocation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void location_data();
    void location();
    void defaultConfigFolder();
    void systemFolders_data();
    void systemFolders();
    void neverBesideSystemPrograms();
    void fallbackFolderIsMadeByFirstWrite();

private:
    // Replaced by init() before each test function and each data row; the three paths below are
    // worked out from it, so they change with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString xdg() const { return m_dir->filePath(u"xdg"_s); }
    QString fallback() const { return xdg() + u"/tenmado/MadoList.ini"_s; }
    QString shared() const { return m_dir->filePath(u"etc-xdg/tenmado/MadoList.ini"_s); }
    // Makes an empty file; its folder has to be there already. A failed open is recorded for the
    // running test, but QVERIFY returns from this helper only.
    void makeFile(const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
};

void TestConfigLocation::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The folder is named but not made, so tests start without a configuration folder unless they
    // create it.
    qputenv("XDG_CONFIG_HOME", xdg().toLocal8Bit());
    // The first folder holds no list; the second one does, when a row asks for it.
    qputenv(
        "XDG_CONFIG_DIRS",
        (m_dir->filePath(u"empty-xdg"_s) + u":"_s + m_dir->filePath(u"etc-xdg"_s)).toLocal8Bit());
}

void TestConfigLocation::cleanup() {
    // Put permissions back so the temporary folder can be removed. Links are left alone: a mode
    // set through one lands on what it points at, such as /usr/bin.
    for (const QFileInfo& info :
         QDir(m_dir->path())
             .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden)) {
        // Removing what a folder holds needs write and search permission on it, and location()
        // takes write permission away from the program's folder in some rows.
        QFile::setPermissions(info.filePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TestConfigLocation::location_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("holdsFile");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<bool>("ownCopy");    // in the configuration folder already
    QTest::addColumn<bool>("sharedList"); // in a folder of $XDG_CONFIG_DIRS
    QTest::addColumn<QString>("reads");   // "beside", "own" or "shared"
    QTest::addColumn<QString>("saves");
    const QString beside = u"beside"_s;
    const QString own = u"own"_s;
    const QString shared = u"shared"_s;
    // Only a list that is there already makes a copy portable; a fresh start is the user's.
    QTest::newRow("writable folder")
        << u"prog"_s << false << false << false << false << false << own << own;
    QTest::newRow("writable folder holding the file")
        << u"prog"_s << true << false << false << false << false << beside << beside;
    QTest::newRow("holding the file, with an own copy too")
        << u"prog"_s << true << false << false << true << false << beside << beside;
    QTest::newRow("holding the file, with a shared list too")
        << u"prog"_s << true << false << false << false << true << beside << beside;
    // Written in place, the file could be torn; the first save makes the user's own copy.
    QTest::newRow("read-only folder holding the file")
        << u"prog"_s << true << true << false << false << false << beside << own;
    // Once the user has a copy, it is read before the list beside the program; otherwise what was
    // saved there would not be seen at the next start.
    QTest::newRow("read-only folder holding the file, own copy made")
        << u"prog"_s << true << true << false << true << false << own << own;
    // The folder could take a new file here, but the file's own permissions are enough to send the
    // save elsewhere.
    QTest::newRow("read-only file")
        << u"prog"_s << true << false << true << false << false << beside << own;
    // The list beside the program is the one to start from, even when it cannot be saved in place;
    // the shared list comes after it.
    QTest::newRow("read-only file before a shared list")
        << u"prog"_s << true << false << true << false << true << beside << own;
    QTest::newRow("read-only folder")
        << u"prog"_s << false << true << false << false << false << own << own;
    QTest::newRow("shared list to start from")
        << u"prog"_s << false << false << false << false << true << shared << own;
    QTest::newRow("own copy made from the shared list")
        << u"prog"_s << false << false << false << true << true << own << own;
    // location() makes "plain" as an ordinary file in every row, and never makes "gone". Neither
    // can hold a list, so both end in the user's folder.
    QTest::newRow("folder that is a file")
        << u"plain"_s << false << false << false << false << false << own << own;
    QTest::newRow("missing folder")
        << u"gone"_s << false << false << false << false << false << own << own;
}

void TestConfigLocation::location() {
    QFETCH(QString, folder);
    QFETCH(bool, holdsFile);
    QFETCH(bool, readOnlyFolder);
    QFETCH(bool, readOnlyFile);
    QFETCH(bool, ownCopy);
    QFETCH(bool, sharedList);
    QFETCH(QString, reads);
    QFETCH(QString, saves);
    // Permission bits do not stop root from writing, so these rows would find a writable place.
    // They are run again as an ordinary user instead.
    if ((readOnlyFolder || readOnlyFile) && ::geteuid() == 0)
        return rerunAsOrdinaryUser();
    const QString program = m_dir->filePath(folder);
    QVERIFY(QDir(m_dir->path()).mkpath(u"prog"_s));
    makeFile(m_dir->filePath(u"plain"_s));
    if (holdsFile)
        makeFile(program + u"/MadoList.ini"_s);
    if (ownCopy) {
        // The configuration folder is made only for rows with an own copy; the others find their
        // path while it does not exist.
        QVERIFY(QDir().mkpath(QFileInfo(fallback()).path()));
        makeFile(fallback());
    }
    if (sharedList) {
        QVERIFY(QDir().mkpath(QFileInfo(shared()).path()));
        makeFile(shared());
    }
    // Permissions are taken away last, since an ordinary user can create no file in a folder that
    // is already read-only.
    if (readOnlyFile)
        QFile::setPermissions(program + u"/MadoList.ini"_s, QFile::ReadOwner);
    if (readOnlyFolder)
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    const auto place = [&](const QString& which) {
        if (which == u"shared"_s)
            return shared();
        return which == u"own"_s ? fallback() : program + u"/MadoList.ini"_s;
    };
    // A slash at the end of the given folder must change nothing: both spellings have to give the
    // same text, without a doubled slash.
    for (const QString& given : {program, program + u"/"_s}) {
        const LauncherFile file = launcherFile(given);
        QCOMPARE(file.readPath, place(reads));
        QCOMPARE(file.savePath, place(saves));
        // launcherFilePath() answers with the place to save, also in rows where the list is read
        // from somewhere else.
        QCOMPARE(launcherFilePath(given), place(saves));
    }
}

void TestConfigLocation::defaultConfigFolder() {
    const QByteArray home = qgetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", m_dir->path().toLocal8Bit());
    // HOME is put back before the comparison, because QCOMPARE leaves the function on a failure
    // and later tests would then run with the temporary folder as home. XDG_CONFIG_HOME needs no
    // such care: init() sets it again.
    const QString path = launcherFilePath(m_dir->filePath(u"gone"_s));
    qputenv("HOME", home);
    QCOMPARE(path, m_dir->path() + u"/.config/tenmado/MadoList.ini"_s);
}

void TestConfigLocation::systemFolders_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("system");
    QTest::newRow("/usr/bin") << u"/usr/bin"_s << true;
    QTest::newRow("/usr/local/bin") << u"/usr/local/bin"_s << true;
    QTest::newRow("/usr itself") << u"/usr"_s << true;
    QTest::newRow("/bin") << u"/bin"_s << true;
    QTest::newRow("/sbin") << u"/sbin"_s << true;
    QTest::newRow("/lib64/x") << u"/lib64/x"_s << true;
    QTest::newRow("/etc/xdg") << u"/etc/xdg"_s << true;
    QTest::newRow("/opt/tenmado") << u"/opt/tenmado"_s << true;
    // Only whole folder names count: /usrlocal begins with the letters of /usr, and /optional with
    // those of /opt, but neither lies inside them.
    QTest::newRow("a name that only starts alike") << u"/usrlocal/bin"_s << false;
    QTest::newRow("/optional") << u"/optional"_s << false;
    QTest::newRow("a home") << u"/home/user/bin"_s << false;
    QTest::newRow("the root's home") << u"/root/tenmado"_s << false;
    QTest::newRow("a temporary folder") << u"/tmp/build"_s << false;
}

void TestConfigLocation::systemFolders() {
    QFETCH(QString, folder);
    QFETCH(bool, system);
    QCOMPARE(isSystemFolder(folder), system);
}

// As root everything there can be written; the list still goes to the user's folder, also
// when the program is reached through a link from elsewhere.
void TestConfigLocation::neverBesideSystemPrograms() {
    const QString link = m_dir->filePath(u"bin"_s);
    QVERIFY(QFile::link(u"/usr/bin"_s, link));
    for (const QString& folder : {u"/usr/bin"_s, link}) {
        const LauncherFile file = launcherFile(folder);
        QCOMPARE(file.savePath, fallback());
        // With no list to start from, the path to read is the path to save, though no file is
        // there yet.
        QCOMPARE(file.readPath, fallback());
    }
}

// Neither xdg nor the tenmado folder in it exists at this point, so the write has to make both
// before it can create the file.
void TestConfigLocation::fallbackFolderIsMadeByFirstWrite() {
    const QString path = launcherFilePath(m_dir->filePath(u"gone"_s));
    QCOMPARE(path, fallback());
    QVERIFY(profile::writeString(path, u"EXE"_s, u"Title0"_s, u"x"_s));
    QCOMPARE(profile::readString(path, u"EXE"_s, u"Title0"_s), u"x"_s);
}

QTEST_APPLESS_MAIN(TestConfigLocation)
#include "test_config_location.moc"
