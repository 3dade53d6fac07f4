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
    void fallbackFolderIsMadeByFirstWrite();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString xdg() const { return m_dir->filePath(u"xdg"_s); }
    QString fallback() const { return xdg() + u"/tenmado/MadoList.ini"_s; }
    void makeFile(const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
};

void TestConfigLocation::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", xdg().toLocal8Bit());
}

void TestConfigLocation::cleanup() {
    // Put permissions back so the temporary folder can be removed.
    for (const QFileInfo& info :
         QDir(m_dir->path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile::setPermissions(info.filePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TestConfigLocation::location_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("holdsFile");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<bool>("ownCopy");  // in the configuration folder already
    QTest::addColumn<QString>("reads"); // "beside" or "own"
    QTest::addColumn<QString>("saves");
    const QString beside = u"beside"_s;
    const QString own = u"own"_s;
    QTest::newRow("writable folder")
        << u"prog"_s << false << false << false << false << beside << beside;
    QTest::newRow("writable folder holding the file")
        << u"prog"_s << true << false << false << false << beside << beside;
    QTest::newRow("holding the file, with an own copy too")
        << u"prog"_s << true << false << false << true << beside << beside;
    // Written in place, the file could be torn; the first save makes the user's own copy.
    QTest::newRow("read-only folder holding the file")
        << u"prog"_s << true << true << false << false << beside << own;
    QTest::newRow("read-only folder holding the file, own copy made")
        << u"prog"_s << true << true << false << true << own << own;
    QTest::newRow("read-only file") << u"prog"_s << true << false << true << false << beside << own;
    QTest::newRow("read-only folder") << u"prog"_s << false << true << false << false << own << own;
    QTest::newRow("folder that is a file")
        << u"plain"_s << false << false << false << false << own << own;
    QTest::newRow("missing folder") << u"gone"_s << false << false << false << false << own << own;
}

void TestConfigLocation::location() {
    QFETCH(QString, folder);
    QFETCH(bool, holdsFile);
    QFETCH(bool, readOnlyFolder);
    QFETCH(bool, readOnlyFile);
    QFETCH(bool, ownCopy);
    QFETCH(QString, reads);
    QFETCH(QString, saves);
    if ((readOnlyFolder || readOnlyFile) && ::geteuid() == 0)
        return rerunAsOrdinaryUser();
    const QString program = m_dir->filePath(folder);
    QVERIFY(QDir(m_dir->path()).mkpath(u"prog"_s));
    makeFile(m_dir->filePath(u"plain"_s));
    if (holdsFile)
        makeFile(program + u"/MadoList.ini"_s);
    if (ownCopy) {
        QVERIFY(QDir().mkpath(QFileInfo(fallback()).path()));
        makeFile(fallback());
    }
    if (readOnlyFile)
        QFile::setPermissions(program + u"/MadoList.ini"_s, QFile::ReadOwner);
    if (readOnlyFolder)
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    const auto place = [&](const QString& which) {
        return which == u"own"_s ? fallback() : program + u"/MadoList.ini"_s;
    };
    for (const QString& given : {program, program + u"/"_s}) {
        const LauncherFile file = launcherFile(given);
        QCOMPARE(file.readPath, place(reads));
        QCOMPARE(file.savePath, place(saves));
        QCOMPARE(launcherFilePath(given), place(saves));
    }
}

void TestConfigLocation::defaultConfigFolder() {
    const QByteArray home = qgetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", m_dir->path().toLocal8Bit());
    const QString path = launcherFilePath(m_dir->filePath(u"gone"_s));
    qputenv("HOME", home);
    QCOMPARE(path, m_dir->path() + u"/.config/tenmado/MadoList.ini"_s);
}

void TestConfigLocation::fallbackFolderIsMadeByFirstWrite() {
    const QString path = launcherFilePath(m_dir->filePath(u"gone"_s));
    QCOMPARE(path, fallback());
    QVERIFY(profile::writeString(path, u"EXE"_s, u"Title0"_s, u"x"_s));
    QCOMPARE(profile::readString(path, u"EXE"_s, u"Title0"_s), u"x"_s);
}

QTEST_APPLESS_MAIN(TestConfigLocation)
#include "test_config_location.moc"
