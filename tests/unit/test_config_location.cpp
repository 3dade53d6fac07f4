#include "launcher/config_location.h"
#include "profile/profile_file.h"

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
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("beside");
    QTest::newRow("writable folder") << u"prog"_s << false << false << true;
    QTest::newRow("writable folder holding the file") << u"prog"_s << true << false << true;
    QTest::newRow("read-only folder holding the file") << u"prog"_s << true << true << true;
    QTest::newRow("read-only folder") << u"prog"_s << false << true << false;
    QTest::newRow("folder that is a file") << u"plain"_s << false << false << false;
    QTest::newRow("missing folder") << u"gone"_s << false << false << false;
}

void TestConfigLocation::location() {
    QFETCH(QString, folder);
    QFETCH(bool, holdsFile);
    QFETCH(bool, readOnly);
    QFETCH(bool, beside);
    const QString program = m_dir->filePath(folder);
    QVERIFY(QDir(m_dir->path()).mkpath(u"prog"_s));
    makeFile(m_dir->filePath(u"plain"_s));
    if (holdsFile)
        makeFile(program + u"/MadoList.ini"_s);
    if (readOnly) {
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        if (!holdsFile && QFileInfo(program).isWritable())
            QSKIP("permissions do not bind this user (root)");
    }
    const QString expected = beside ? program + u"/MadoList.ini"_s : fallback();
    QCOMPARE(launcherFilePath(program), expected);
    QCOMPARE(launcherFilePath(program + u"/"_s), expected);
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
