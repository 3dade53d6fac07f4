/*
 * Checks the store that keeps entries as Title and EXE_N keys, numbered by entry, in the [EXE]
 * section of a list file. Reading all entries at once is held against reading them singly and
 * against plain key reads. Saves are compared byte for byte with the file they should leave, and
 * their result has to tell the path, whether a user's copy was made, and the error. The last table
 * gives the Japanese sentence for each kind of save error; the same wording comes back in a failed
 * save's result.
 */
#include "launcher/entry_store.h"
#include "profile/codepage.h"
#include "profile/profile_file.h"
#include "save_error_words.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;
using profile::SaveError;
using Reason = profile::SaveError::Reason;

// Lets a SaveError be a column in saveErrorsInWords_data(). The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(profile::SaveError)

class TestEntryStore : public QObject {
    Q_OBJECT
private slots:
    void readAllAgreesWithOneByOne_data();
    void readAllAgreesWithOneByOne();
    void unreadableFileReadsEmpty();
    void untouchedValuesKeepTheirBytes_data();
    void untouchedValuesKeepTheirBytes();
    void saveSaysWhereItWent();
    void saveErrorsInWords_data();
    void saveErrorsInWords();
};

namespace {

// Takes the length from the array, not from the first NUL, and drops the closing one: "ab\0cd" is
// an array of 6 and gives 5 bytes, where a plain conversion to QByteArray would stop after "ab".
template <qsizetype N> QByteArray b(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

// A short write counts as a failure. Empty input succeeds with 0 bytes written and still creates
// the file, which the "empty" row relies on.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives "(none)", so a comparison tells it from an empty file.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

// The rows carry no expected values. The test only asks that the ways of reading agree, so a row
// is worth having when its bytes could lead two readers apart.
void TestEntryStore::readAllAgreesWithOneByOne_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("every entry") << [] {
        QByteArray f = "[EXE]\r\n";
        // Written from 24 down to 0, so an entry's place in the file says nothing about its
        // number. arg() fills every %1 in the text at once: for 24, Title24=題24 and
        // EXE_N24=/bin/24.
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
    // In code page 932, 0x81 and 0x82 begin a two-byte character. Before a line end or "=" the
    // second byte is missing, while 0x81 with "]" is one whole character and no bracket. A NUL
    // inside a value, a key without "=" and a value without a key are in here too.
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

// A missing parent folder and a folder standing where the file should be both read as empty
// entries, with no error for the caller to handle.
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
    // The key is found despite its small letter and the blanks around it. Were it not, the save
    // would add a second Title3 line, as it does in the row below.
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
    // The title is passed along but marked as kept by the first flag, so the file's own bytes
    // stay; the path is written anew. Writing the title as it was read could not bring back a byte
    // that had no character.
    const EntryStore::SaveResult saved = store.WriteEntry(3, {shown.title, u"/new"_s, true, false});
    QVERIFY2(saved, qPrintable(saved.error));
    QTEST(contents(store.filePath()), "after");
}

// The first save of a starting list makes the user's own copy and says so; the next one goes
// to the same copy and has nothing more to say.
void TestEntryStore::saveSaysWhereItWent() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both variables have to be set before beside() is called, or the store could find the real
    // user's lists.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"home"_s)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(u"etc"_s)));
    QVERIFY(QDir().mkpath(dir.filePath(u"etc/tenmado"_s)));
    const QString shared = dir.filePath(u"etc/tenmado/MadoList.ini"_s);
    const QByteArray starting = "[EXE]\r\nTitle0=shared\r\n";
    QVERIFY(writeFile(shared, starting));
    QVERIFY(QDir().mkpath(dir.filePath(u"program"_s)));
    // The program's folder exists but holds no list, so the store starts from the shared one and
    // saves to the user's folder.
    EntryStore store = EntryStore::beside(dir.filePath(u"program"_s));
    const QString own = dir.filePath(u"home/tenmado/MadoList.ini"_s);

    EntryStore::SaveResult saved = store.WriteEntry(1, {u"one"_s, u"/bin/one"_s});
    QVERIFY2(saved, qPrintable(saved.error));
    QCOMPARE(saved.path, own);
    QVERIFY(saved.madeUsersCopy);
    // The copy is the shared list's bytes with the new keys added after them, and the shared file
    // itself stays as it was.
    QCOMPARE(contents(own), starting + "Title1=one\r\nEXE_N1=/bin/one\r\n");
    QCOMPARE(contents(shared), starting);

    saved = store.WriteEntry(2, {u"two"_s, u"/bin/two"_s});
    QVERIFY2(saved, qPrintable(saved.error));
    QCOMPARE(saved.path, own);
    QVERIFY(!saved.madeUsersCopy);
    QCOMPARE(store.ReadEntry(0).title, u"shared"_s);

    // A failure says where the save was meant to go, and why not.
    QVERIFY(QFile::remove(own));
    // A folder now stands under the file's own name, which a save cannot replace with a file.
    QVERIFY(QDir().mkpath(own));
    saved = store.WriteEntry(3, {u"three"_s, u"/bin/three"_s});
    QVERIFY(!saved);
    QCOMPARE(saved.path, own);
    QCOMPARE(saved.error, u"同じ名前のフォルダーがあります"_s);
}

void TestEntryStore::saveErrorsInWords_data() {
    QTest::addColumn<SaveError>("error");
    QTest::addColumn<QString>("words");
    // Splits its text at blanks into the characters to report: "¥ 〜" becomes a list of two. A
    // blank itself therefore cannot be one of them.
    const auto unencodable = [](const QString& characters) {
        SaveError error(Reason::unencodable);
        error.characters = characters.split(u' ');
        return error;
    };
    const QString refused = u"はこのファイルの文字コード（シフトJIS）で保存できません"_s;
    QTest::newRow("full disk") << SaveError(Reason::system, ENOSPC)
                               << u"ディスクに空きがありません"_s;
    QTest::newRow("over quota") << SaveError(Reason::system, EDQUOT)
                                << u"ディスクの使用量の上限に達しています"_s;
    QTest::newRow("read-only disk")
        << SaveError(Reason::system, EROFS) << u"読み取り専用のディスクです"_s;
    QTest::newRow("no permission")
        << SaveError(Reason::system, EACCES) << u"書き込みが許可されていません"_s;
    QTest::newRow("not permitted")
        << SaveError(Reason::system, EPERM) << u"書き込みが許可されていません"_s;
    QTest::newRow("disk fails") << SaveError(Reason::system, EIO)
                                << u"ディスクの読み書きに失敗しました"_s;
    // The error a save gives after waiting in vain for another one's lock on the folder.
    QTest::newRow("another save holds the lock")
        << SaveError(Reason::system, EWOULDBLOCK)
        << u"ほかのプログラムの保存が終わらないため、保存できませんでした"_s;
    QTest::newRow("another user's file")
        << SaveError(Reason::ownerNotKept) << u"ほかのユーザーのファイルのため、上書きしません"_s;
    QTest::newRow("folder in the way")
        << SaveError(Reason::folderInTheWay) << u"同じ名前のフォルダーがあります"_s;
    QTest::newRow("special file") << SaveError(Reason::notRegularFile)
                                  << u"通常のファイルではないため、上書きしません"_s;
    // Each row takes a copy of the value, so adding the system's words afterwards changes only the
    // second row.
    SaveError unreadable(Reason::unreadable);
    QTest::newRow("unreadable") << unreadable << u"ファイルを読めないため、上書きしません"_s;
    unreadable.systemText = u"Permission denied"_s;
    QTest::newRow("unreadable, with the system's words")
        << unreadable << u"ファイルを読めないため、上書きしません（Permission denied）"_s;
    QTest::newRow("no folder") << SaveError(Reason::noFolder)
                               << u"保存先のフォルダーを作れませんでした"_s;
    // The sentence takes both fields in: the encoding the file is written in, and the section that
    // was to be added.
    SaveError foreign(Reason::foreignEncoding);
    foreign.encoding = u"UTF-8"_s;
    foreign.section = u"EXE"_s;
    QTest::newRow("foreign encoding")
        << foreign
        << u"このファイルは UTF-8 で書かれているため、シフトJIS の [EXE] を書き足しません"_s;
    QTest::newRow("one character") << unencodable(u"é"_s) << u"「é」"_s + refused;
    QTest::newRow("two") << unencodable(u"¥ 〜"_s) << u"「¥」「〜」"_s + refused;
    // This character takes two UTF-16 units and has to be quoted whole, not cut into halves.
    QTest::newRow("outside the basic plane") << unencodable(u"😀"_s) << u"「😀」"_s + refused;
    // A no-break space between the quotes would look like an ordinary blank, so its code is given
    // instead.
    QTest::newRow("invisible by its code") << unencodable(u"\u00A0"_s) << u"「U+00A0」"_s + refused;
    // Seven characters go in; the first five are quoted and など stands for the other two, which
    // keeps the message short.
    QTest::newRow("the first five of many")
        << unencodable(u"à á â ã ä å æ"_s) << u"「à」「á」「â」「ã」「ä」など"_s + refused;
}

void TestEntryStore::saveErrorsInWords() {
    QFETCH(SaveError, error);
    QTEST(saveErrorWords(error), "words");
}

QTEST_GUILESS_MAIN(TestEntryStore)
#include "test_entry_store.moc"
