#include "launcher/entry_store.h"
#include "profile/codepage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Reading all entries at once must give what reading them one by one gives.
class TestEntryStore : public QObject {
    Q_OBJECT
private slots:
    void readAllAgreesWithOneByOne_data();
    void readAllAgreesWithOneByOne();
    void unreadableFileReadsEmpty();
};

namespace {

template <qsizetype N> QByteArray b(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

QStringList allKeys() {
    QStringList keys;
    for (int i = 0; i < EntryStore::slotCount; ++i)
        keys << EntryStore::titleKey(i) << EntryStore::pathKey(i);
    return keys;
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

void TestEntryStore::readAllAgreesWithOneByOne() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    EntryStore store(dir.filePath(QStringLiteral("MadoList.ini")));
    QFile file(store.filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QStringList oneByOne;
    for (const QString& key : allKeys())
        oneByOne << store.ReadEntry(key);
    QCOMPARE(store.ReadEntries(allKeys()), oneByOne);
}

void TestEntryStore::unreadableFileReadsEmpty() {
    QTemporaryDir dir;
    EntryStore missing(dir.filePath(QStringLiteral("none/MadoList.ini")));
    QCOMPARE(missing.ReadEntries(allKeys()), QStringList(50));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("MadoList.ini")));
    EntryStore folder(dir.filePath(QStringLiteral("MadoList.ini")));
    QCOMPARE(folder.ReadEntries({QStringLiteral("Title0")}), QStringList(1));
}

QTEST_GUILESS_MAIN(TestEntryStore)
#include "test_entry_store.moc"
