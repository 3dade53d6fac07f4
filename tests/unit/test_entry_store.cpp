#include "launcher/entry_store.h"
#include "profile/codepage.h"
#include "profile/profile_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestEntryStore : public QObject {
    Q_OBJECT
private slots:
    void readAllAgreesWithOneByOne_data();
    void readAllAgreesWithOneByOne();
    void unreadableFileReadsEmpty();
    void untouchedValuesKeepTheirBytes_data();
    void untouchedValuesKeepTheirBytes();
    void saveSaysWhereItWent();
};

namespace {

template <qsizetype N> QByteArray b(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

void TestEntryStore::readAllAgreesWithOneByOne_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("every entry") << [] {
        QByteArray f = "[EXE]\r\n";
        for (int i = 24; i >= 0; --i)
            f += codepage::toCp932(QStringLiteral("Title%1=題%1\r\nEXE_N%1=/bin/%1\r\n").arg(i));
        return f;
    }();
    QTest::newRow("case, blanks, quotes") << b("[ exe ]\nTITLE1 = \" x \"\n exe_n1='y'\n");
    QTest::newRow("duplicates: first wins")
        << b("[EXE]\nTitle0=1\nTitle0=2\n[EXE]\nTitle0=3\nEXE_N0=4\n");
    QTest::newRow("other sections around")
        << b("Title0=before\n[A]\nTitle0=a\n[EXE]\nEXE_N2=p\n[B]\nTitle2=b\n");
    QTest::newRow("names that are prefixes") << b("[EXE]\nTitle=1\nTitle10=x\nTitle1=y\n");
    QTest::newRow("damaged") << b("[EXE]\nTitle0=\x81\nTitle1=\x81]\x00z\n\x82=\nEXE_N1\n=v");
    QTest::newRow("key without a section header") << b("Title0=x\nEXE_N0=y");
}

// All entries from one reading are what reading each entry, and each key, gives.
void TestEntryStore::readAllAgreesWithOneByOne() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    EntryStore store(dir.filePath(QStringLiteral("MadoList.ini")));
    QVERIFY(writeFile(store.filePath(), bytes));

    const EntryStore::Entries all = store.ReadEntries();
    for (int i = 0; i < EntryStore::slotCount; ++i) {
        QCOMPARE(store.ReadEntry(i), all[i]);
        QCOMPARE(all[i].title,
                 profile::readString(store.filePath(), u"EXE"_s, EntryStore::titleKey(i)));
        QCOMPARE(all[i].path,
                 profile::readString(store.filePath(), u"EXE"_s, EntryStore::pathKey(i)));
        QCOMPARE(store.ReadPath(i), all[i].path);
    }
}

void TestEntryStore::unreadableFileReadsEmpty() {
    QTemporaryDir dir;
    EntryStore missing(dir.filePath(QStringLiteral("none/MadoList.ini")));
    QCOMPARE(missing.ReadEntries(), EntryStore::Entries{});
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("MadoList.ini")));
    EntryStore folder(dir.filePath(QStringLiteral("MadoList.ini")));
    QCOMPARE(folder.ReadEntry(0), Entry{});
}

void TestEntryStore::untouchedValuesKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Only the path is given; the title is kept as the file has it.
    QTest::newRow("a NUL byte in the title") << b("[EXE]\r\nTitle3=ab\0cd\r\nEXE_N3=/old\r\n")
                                             << b("[EXE]\r\nTitle3=ab\0cd\r\nEXE_N3=/new\r\n");
    // Shown as U+FFFD, which the code page has no code for: saving it would be refused.
    QTest::newRow("a byte that is no character") << b("[EXE]\r\nTitle3=ab\x81\r\nEXE_N3=/old\r\n")
                                                 << b("[EXE]\r\nTitle3=ab\x81\r\nEXE_N3=/new\r\n");
    QTest::newRow("blanks and quotes") << b("[EXE]\r\n title3 = ' x '  \r\nEXE_N3=/old\r\n")
                                       << b("[EXE]\r\n title3 = ' x '  \r\nEXE_N3=/new\r\n");
    // A key that is not there is written empty, as a save always writes both keys.
    QTest::newRow("no title yet") << b("[EXE]\r\nEXE_N3=/old\r\n")
                                  << b("[EXE]\r\nEXE_N3=/new\r\nTitle3=\r\n");
}

void TestEntryStore::untouchedValuesKeepTheirBytes() {
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    EntryStore store(dir.filePath(QStringLiteral("MadoList.ini")));
    QVERIFY(writeFile(store.filePath(), before));
    const Entry shown = store.ReadEntry(3);
    const EntryStore::SaveResult saved = store.WriteEntry(3, {shown.title, u"/new"_s, true, false});
    QVERIFY2(saved, qPrintable(saved.error));
    QTEST(contents(store.filePath()), "after");
}

// The first save of a starting list makes the user's own copy and says so; the next one goes
// to the same copy and has nothing more to say.
void TestEntryStore::saveSaysWhereItWent() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"home"_s)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(u"etc"_s)));
    QVERIFY(QDir().mkpath(dir.filePath(u"etc/tenmado"_s)));
    const QString shared = dir.filePath(u"etc/tenmado/MadoList.ini"_s);
    const QByteArray starting = "[EXE]\r\nTitle0=shared\r\n";
    QVERIFY(writeFile(shared, starting));
    QVERIFY(QDir().mkpath(dir.filePath(u"program"_s)));
    EntryStore store = EntryStore::beside(dir.filePath(u"program"_s));
    const QString own = dir.filePath(u"home/tenmado/MadoList.ini"_s);

    EntryStore::SaveResult saved = store.WriteEntry(1, {u"one"_s, u"/bin/one"_s});
    QVERIFY2(saved, qPrintable(saved.error));
    QCOMPARE(saved.path, own);
    QVERIFY(saved.madeUsersCopy);
    QCOMPARE(contents(own), starting + "Title1=one\r\nEXE_N1=/bin/one\r\n");
    QCOMPARE(contents(shared), starting);

    saved = store.WriteEntry(2, {u"two"_s, u"/bin/two"_s});
    QVERIFY2(saved, qPrintable(saved.error));
    QCOMPARE(saved.path, own);
    QVERIFY(!saved.madeUsersCopy);
    QCOMPARE(store.ReadEntry(0).title, u"shared"_s);

    // A failure says where the save was meant to go, and why not.
    QVERIFY(QFile::remove(own));
    QVERIFY(QDir().mkpath(own));
    saved = store.WriteEntry(3, {u"three"_s, u"/bin/three"_s});
    QVERIFY(!saved);
    QCOMPARE(saved.path, own);
    QCOMPARE(saved.error, u"同じ名前のフォルダーがあります"_s);
}

QTEST_GUILESS_MAIN(TestEntryStore)
#include "test_entry_store.moc"
