/*
 * Tests how values are read from and written to section-and-key text files, first on bytes in
 * memory and then on files on disk. One table of rows drives profile::readValue and
 * profile::writeValue: rules() takes the file as bytes, writes to it or leaves it, compares every
 * byte and then reads the key back. The other tests use the functions that take a path, each in a
 * temporary folder of its own, so they share no state and can run in any order. Those about failed
 * saves compare the SaveError they get with the expected one and check that what was on disk is
 * unchanged.
 */
#include "profile/codepage.h"
#include "profile/profile_file.h"
#include "support/other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using profile::SaveError;
using Reason = profile::SaveError::Reason;

// Lets a SaveError be a column of test data, as failedWriteKeepsOldFile_data() and
// permissions_data() declare it.
Q_DECLARE_METATYPE(profile::SaveError)

class TestProfileFile : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs these by name: rules_data() fills the table, then rules() runs once for each
    // of its rows. A test has to be a private slot to be run at all.
    void rules_data();
    void rules();
    void missingFileReadsEmpty();
    void newFileWithFoldersAndCrlf();
    void severalKeysAsInTurn_data();
    void severalKeysAsInTurn();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void specialFileIsNeverOpened_data();
    void specialFileIsNeverOpened();
    void permissions_data();
    void permissions();
    void unsavableTextWritesNothing_data();
    void unsavableTextWritesNothing();
    void hugeDamagedFile_data();
    void hugeDamagedFile();
    void longValuesAreCut_data();
    void longValuesAreCut();
};

// Literals keep their NUL bytes.
template <qsizetype N> static QByteArray b(const char (&s)[N]) {
    // N counts the NUL that ends the literal, so N - 1 bytes are the text itself: b("") is empty
    // and b("a\0b") has three bytes. Without the length, QByteArray would stop at the first NUL.
    return QByteArray(s, N - 1);
}

// A row that only reads. The file is passed a second time as the expected result, because rules()
// leaves it as it is when write is false.
static void readRow(const char* name, const QByteArray& file, const QByteArray& section,
                    const QByteArray& key, const QByteArray& reads) {
    QTest::newRow(name) << file << section << key << false << QByteArray() << file << reads;
}

// reads: what the key reads as afterwards, when that is not the value written.
static void writeRow(const char* name, const QByteArray& file, const QByteArray& section,
                     const QByteArray& key, const QByteArray& value, const QByteArray& after,
                     const QByteArray& reads) {
    // The values must come in the order in which rules_data() adds its columns.
    QTest::newRow(name) << file << section << key << true << value << after << reads;
}

// The usual case, in which the key reads back exactly as it was written.
static void writeRow(const char* name, const QByteArray& file, const QByteArray& section,
                     const QByteArray& key, const QByteArray& value, const QByteArray& after) {
    writeRow(name, file, section, key, value, after, value);
}

// In each row the arguments after the name are the file, the section, the key and the value
// expected. An empty expectation stands both for a key that is missing and for one with nothing in
// it; reading does not tell them apart here.
static void readRows() {
    readRow("read: plain", b("[EXE]\r\nTitle0=Notepad\r\n"), "EXE", "Title0", "Notepad");
    readRow("read: names ignore ASCII case", b("[exe]\r\ntitle0=x\r\n"), "EXE", "TITLE0", "x");
    // Blanks go inside the brackets, around the key and around the value, but the one between a
    // and b belongs to the value.
    readRow("read: blanks around names and value", b(" [ EXE ] \r\n \tTitle0 \t=\t a b \t\r\n"),
            "EXE", "Title0", "a b");
    // Blanks are trimmed outside the quotes only, so quoting is how a value keeps blanks at its
    // ends. The write rows further down rely on this.
    readRow("read: double quotes removed", b("[EXE]\nA=\" a \"\n"), "EXE", "A", " a ");
    readRow("read: single quotes removed", b("[EXE]\nA= 'x' \n"), "EXE", "A", "x");
    readRow("read: unmatched quotes kept", b("[EXE]\nA=\"x'\n"), "EXE", "A", "\"x'");
    // A single quote is the first and the last byte of its value at once, yet it must not count as
    // a pair.
    readRow("read: one quote kept", b("[EXE]\nA=\"\n"), "EXE", "A", "\"");
    readRow("read: inner quotes kept", b("[EXE]\nA=a \"b\"\n"), "EXE", "A", "a \"b\"");
    readRow("read: first duplicate key wins", b("[EXE]\nA=1\nA=2\n"), "EXE", "A", "1");
    // Sections of the same name are not merged: B stands only in the second [EXE], so it is not
    // found.
    readRow("read: first duplicate section wins", b("[EXE]\nA=1\n[EXE]\nA=2\nB=3\n"), "EXE", "B",
            "");
    readRow("read: key of another section", b("[Other]\nA=1\n[EXE]\nB=2\n"), "EXE", "A", "");
    readRow("read: key before any section", b("A=1\n[EXE]\n"), "EXE", "A", "");
    readRow("read: missing section", b("[Other]\nA=1\n"), "EXE", "A", "");
    readRow("read: empty file", b(""), "EXE", "A", "");
    readRow("read: commented key", b("[EXE]\n;A=1\n  ;A=2\n"), "EXE", "A", "");
    readRow("read: semicolon inside a value", b("[EXE]\nA=a ;b\n"), "EXE", "A", "a ;b");
    // A key line without '=' is the key, with nothing in it, and as the first it wins.
    readRow("read: line without equals is an empty key", b("[EXE]\nA\nA=1\n"), "EXE", "A", "");
    // This empty key comes first and hides the Title1=x below it, though blanks surround its name.
    readRow("read: blanks after a key without equals", b("[EXE]\r\n Title1 \t\r\nTitle1=x\r\n"),
            "EXE", "Title1", "");
    readRow("read: equals inside the value", b("[EXE]\nU=http://x/?a=b\n"), "EXE", "U",
            "http://x/?a=b");
    // The empty value must end at its own line end and not run on into B=2.
    readRow("read: empty value", b("[EXE]\r\nA=\r\nB=2\r\n"), "EXE", "A", "");
    readRow("read: LF without final newline", b("[EXE]\nA=1\nB=2"), "EXE", "B", "2");
    readRow("read: CRLF without final newline", b("[EXE]\r\nB=2"), "EXE", "B", "2");
    // Neither the extra CR after the header nor the one at the very end may become part of a name
    // or a value.
    readRow("read: stray carriage returns", b("[EXE]\r\r\nB=2\r"), "EXE", "B", "2");
    // A damaged or hand-edited header without ']' opens no section: the keys after it are still
    // the section's own.
    readRow("read: unclosed bracket opens no section",
            b("[EXE]\r\nTitle0=a\r\n[Junk\r\nTitle1=b\r\nEXE_N1=c\r\n"), "EXE", "Title1", "b");
    readRow("read: key after an unclosed bracket",
            b("[EXE]\r\nTitle0=a\r\n[Junk\r\nTitle1=b\r\nEXE_N1=c\r\n"), "EXE", "EXE_N1", "c");
    readRow("read: unclosed bracket before any section", b("[EXE\nA=1\n[EXE]\nA=2\n"), "EXE", "A",
            "2");
    // Lines that end in a lone CR, as old editors wrote them.
    readRow("read: lone CR line ends", b("[EXE]\rTitle0=cr\rEXE_N0=C:\\x.exe\r"), "EXE", "EXE_N0",
            "C:\\x.exe");
    readRow("read: lone CR ends a value", b("[EXE]\rTitle0=cr\rEXE_N0=C:\\x.exe\r"), "EXE",
            "Title0", "cr");
    // A lone CR ends a line even where the other lines end in CRLF; otherwise A would read as "1",
    // a CR and "B=2", and B would be missing.
    readRow("read: lone CR in a CRLF file", b("[EXE]\r\nA=1\rB=2\r\n"), "EXE", "B", "2");
    readRow("read: value is read whole", "[EXE]\nA=" + QByteArray(300, 'v') + '\n', "EXE", "A",
            QByteArray(300, 'v'));
    readRow("read: value ends at NUL", b("[EXE]\nA=ab\0cd\n"), "EXE", "A", "ab");
    // A NUL in front of the bracket keeps the first line from being a header, so A=0 belongs to no
    // section. A NUL behind the bracket does no harm, so the second line opens [EXE] and A reads
    // as 1.
    readRow("read: NUL bytes around headers", b("\0[EXE]\nA=0\n[EXE]\0\nA=1\n"), "EXE", "A", "1");
    readRow("read: NUL line before", b("\0\0\n[EXE]\nA=1\0\n"), "EXE", "A", "1");
    // Second bytes 5B '[', 5C '\' and 5D ']' inside names must not end or start anything.
    readRow("read: second byte ']' in section", b("[\x83\x5D]\r\nA=1\r\n"), "\x83\x5D", "A", "1");
    readRow("read: second byte '[' in section", b("[\x83\x5B]\r\nA=1\r\n"), "\x83\x5B", "A", "1");
    // 5C is the second byte of a character in the section, the key and the value here, and must
    // come through as plain data in all three.
    readRow("read: second bytes 5C everywhere", b("[\x95\x5C]\r\n\x83\x5C=\x94\x5C\x97\x5C\r\n"),
            "\x95\x5C", "\x83\x5C", "\x94\x5C\x97\x5C");
    // 41 and 61 are 'A' and 'a' when they stand alone. Here they are second bytes, so ignoring
    // case byte by byte would wrongly make two different characters the same key.
    readRow("read: second bytes are not case folded", b("[EXE]\r\n\x83\x41=1\r\n"), "EXE",
            "\x83\x61", "");
    // 81 starts a double-byte character, but '=' cannot be the second byte of one. Skipping two
    // bytes blindly would step over the '=' and lose the value.
    readRow("read: broken lead byte does not hide equals", b("[EXE]\n\x81=1\n"), "EXE", "\x81",
            "1");
}

// Here the arguments after the key are the value to write and the whole file expected afterwards.
// Every byte counts, so these rows also fix where a new line goes and which line end it gets.
static void writeRows() {
    writeRow("write: replace keeps every other byte",
             b("; top\r\n[EXE]\r\nTitle0=old\r\nEXE_N0=p\r\n\r\n[Other]\nx=1"), "EXE", "Title0",
             "new", b("; top\r\n[EXE]\r\nTitle0=new\r\nEXE_N0=p\r\n\r\n[Other]\nx=1"));
    // Only what follows the blanks after '=' is replaced. The key keeps the file's own spelling,
    // and the blanks behind the old value go with it.
    writeRow("write: replace keeps key spelling and blanks", b("[exe]\n  title0 =  old  \n"), "EXE",
             "Title0", "new", b("[exe]\n  title0 =  new\n"));
    writeRow("write: replace keeps its line's own ending", b("[EXE]\r\nA=1\nB=2\r\n"), "EXE", "A",
             "3", b("[EXE]\r\nA=3\nB=2\r\n"));
    writeRow("write: replace on last line without newline", b("[EXE]\r\nA=1"), "EXE", "A", "22",
             b("[EXE]\r\nA=22"));
    writeRow("write: replace first duplicate key", b("[EXE]\nA=1\nA=2\n"), "EXE", "A", "9",
             b("[EXE]\nA=9\nA=2\n"));
    writeRow("write: empty value keeps the key", b("[EXE]\r\nA=1\r\n"), "EXE", "A", "",
             b("[EXE]\r\nA=\r\n"));
    // A new key follows the section's last key line and not the section's last line, so a comment
    // that leads up to the next header stays next to that header.
    writeRow("write: new key after last key, before blank and comment",
             b("[EXE]\r\nA=1\r\n;x\r\n\r\n; next\r\n[Other]\r\n"), "EXE", "B", "2",
             b("[EXE]\r\nA=1\r\nB=2\r\n;x\r\n\r\n; next\r\n[Other]\r\n"));
    // The blank before the name stays, while the one behind it gives way to '=' and the value.
    writeRow("write: key without equals gets its value", b("[EXE]\r\n Title1 \r\nEXE_N1=x\r\n"),
             "EXE", "Title1", "set", b("[EXE]\r\n Title1=set\r\nEXE_N1=x\r\n"));
    writeRow("write: key without equals on the last line", b("[EXE]\nTitle1"), "EXE", "title1",
             "set", b("[EXE]\nTitle1=set"));
    writeRow("write: new key after a key without equals", b("[EXE]\nA\n\n"), "EXE", "B", "2",
             b("[EXE]\nA\nB=2\n\n"));
    writeRow("write: new key keeps lone CR line ends", b("[EXE]\rTitle0=cr\rEXE_N0=C:\\x.exe\r"),
             "EXE", "Title1", "n", b("[EXE]\rTitle0=cr\rEXE_N0=C:\\x.exe\rTitle1=n\r"));
    writeRow("write: replace in a lone CR file", b("[EXE]\rTitle0=cr\rEXE_N0=C:\\x.exe\r"), "EXE",
             "Title0", "new", b("[EXE]\rTitle0=new\rEXE_N0=C:\\x.exe\r"));
    // The last line first gets the line end it lacked, or the new header would be glued to x=1.
    // The CR comes from the file's other line, and the new section uses it too.
    writeRow("write: new section in a lone CR file", b("[Other]\rx=1"), "EXE", "A", "1",
             b("[Other]\rx=1\r[EXE]\rA=1\r"));
    // The unclosed bracket opens no section and counts as a key line without '=', so the new key
    // goes after it and is still in [EXE].
    writeRow("write: new key beside an unclosed bracket", b("[EXE]\nA=1\n[Junk\n"), "EXE", "B", "2",
             b("[EXE]\nA=1\n[Junk\nB=2\n"));
    // With no key to follow, the new one goes straight under the header, ahead of the commented
    // line.
    writeRow("write: new key in section without keys", b("[EXE]\n;A=1\n\n[Other]\n"), "EXE", "A",
             "2", b("[EXE]\nA=2\n;A=1\n\n[Other]\n"));
    writeRow("write: new key takes its neighbour's ending", b("[EXE]\r\nA=1\n"), "EXE", "B", "2",
             b("[EXE]\r\nA=1\nB=2\n"));
    // The header needs a line end before a key can follow it, and LF is taken from the line above.
    // The file had no final line end and still has none afterwards.
    writeRow("write: new key after header without newline", b("x=1\n[EXE]"), "EXE", "B", "2",
             b("x=1\n[EXE]\nB=2"));
    writeRow("write: new key after last line without newline", b("[EXE]\r\nA=1"), "EXE", "B", "2",
             b("[EXE]\r\nA=1\r\nB=2"));
    // Reading looks only at the first [EXE]. Changing the C in the second one would therefore save
    // a value that never reads back, so C is added to the first.
    writeRow("write: new key in first duplicate section", b("[EXE]\nA=1\n[EXE]\nC=3\n"), "EXE", "C",
             "2", b("[EXE]\nA=1\nC=2\n[EXE]\nC=3\n"));
    writeRow("write: same key of another section untouched", b("[Other]\nA=1\n"), "EXE", "A", "2",
             b("[Other]\nA=1\n[EXE]\nA=2\n"));
    writeRow("write: new section at the end", b("[Other]\r\nx=1\r\n"), "EXE", "A", "1",
             b("[Other]\r\nx=1\r\n[EXE]\r\nA=1\r\n"));
    // Unlike a key added on the last line, a new section leaves the file with a final line end.
    writeRow("write: new section after missing final newline", b("[Other]\nx=1"), "EXE", "A", "1",
             b("[Other]\nx=1\n[EXE]\nA=1\n"));
    // With no line end in the file to copy, CRLF is used, as it is for a new file.
    writeRow("write: new section in a file without line ends", b("junk"), "EXE", "A", "1",
             b("junk\r\n[EXE]\r\nA=1\r\n"));
    writeRow("write: new file", b(""), "EXE", "A", "1", b("[EXE]\r\nA=1\r\n"));
    writeRow("write: new file with empty value", b(""), "EXE", "A", "", b("[EXE]\r\nA=\r\n"));
    writeRow("write: second bytes 5C and 5D", b("[\x83\x5D]\r\n\x95\x5C=old\r\n"), "\x83\x5D",
             "\x95\x5C", "\x83\x5C\x94\x5C", b("[\x83\x5D]\r\n\x95\x5C=\x83\x5C\x94\x5C\r\n"));
    writeRow("write: long value whole", b("[EXE]\nA=1\n"), "EXE", "A", QByteArray(300, 'v'),
             "[EXE]\nA=" + QByteArray(300, 'v') + '\n');
    writeRow("write: NUL bytes elsewhere kept", b("\0x\n[EXE]\nA=1\n\0"), "EXE", "A", "2",
             b("\0x\n[EXE]\nA=2\n\0"));
    // A value must read back as it was given and never add lines to the file.
    writeRow("write: blanks at the ends are quoted", b(""), "EXE", "A", " a ",
             b("[EXE]\r\nA=\" a \"\r\n"));
    // Reading removes one outer pair of quotes. Written bare, 'x' would come back as x, so a
    // double pair is put around it for reading to remove.
    writeRow("write: outer quotes are quoted", b(""), "EXE", "A", "'x'",
             b("[EXE]\r\nA=\"'x'\"\r\n"));
    // CR and LF each become one space, hence the two spaces. Left as they are, they would end the
    // line, and the rest of the value would stand in the file as a second [EXE] header.
    writeRow("write: line breaks become spaces", b(""), "EXE", "A", "a\r\n[EXE]",
             b("[EXE]\r\nA=a  [EXE]\r\n"), "a  [EXE]");
    writeRow("write: value ends at NUL", b(""), "EXE", "A", b("a\0b"), b("[EXE]\r\nA=a\r\n"), "a");
}

// The order of the columns is the order in which readRow() and writeRow() stream their values.
void TestProfileFile::rules_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("reads");
    readRows();
    writeRows();
}

void TestProfileFile::rules() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(bool, write);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, reads);
    // Both functions take bytes and return bytes, so no file is needed here.
    const QByteArray result = write ? profile::writeValue(file, section, key, value) : file;
    QCOMPARE(result, after);
    // For a written row this reads from the new bytes, which shows that writing and reading agree
    // about quotes, line ends and duplicates.
    QCOMPARE(profile::readValue(result, section, key), reads);
}

void TestProfileFile::missingFileReadsEmpty() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(profile::readString(dir.filePath(u"none.ini"_s), u"EXE"_s, u"Title0"_s), QString());
    // The path is that of the folder itself, which has nothing to read and gives an empty string
    // just as a missing file does.
    QCOMPARE(profile::readString(dir.path(), u"EXE"_s, u"Title0"_s), QString());
}

void TestProfileFile::newFileWithFoldersAndCrlf() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Neither a nor a/b exists yet, so the first write has to make both folders. The second write
    // then adds a key to a file that is already there.
    const QString path = dir.filePath(u"a/b/MadoList.ini"_s);
    const QString program = u"D:\\表示\\ソフト.exe"_s;
    SaveError error;
    QVERIFY(profile::writeString(path, u"EXE"_s, u"Title0"_s, u"メモ帳"_s, &error));
    QVERIFY(profile::writeString(path, u"EXE"_s, u"EXE_N0"_s, program, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Four bytes of the path are 5C. The first and third are real backslashes, the second and
    // fourth are the second bytes of 表 and ソ, and a reader that took those for backslashes would
    // break the path.
    QCOMPARE(file.readAll(), b("[EXE]\r\nTitle0=\x83\x81\x83\x82\x92\xA0\r\n"
                               "EXE_N0=D:\x5C\x95\x5C\x8E\xA6\x5C\x83\x5C\x83t\x83g.exe\r\n"));
    QCOMPARE(profile::readString(path, u"exe"_s, u"title0"_s), u"メモ帳"_s);
    QCOMPARE(profile::readString(path, u"EXE"_s, u"EXE_N0"_s), program);
    // Saving may leave no helper file in view, neither in the top folder nor beside the saved
    // file.
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries) ==
            QStringList{u"a"_s});
    QCOMPARE(QDir(dir.filePath(u"a/b"_s)).entryList(QDir::Files), QStringList{u"MadoList.ini"_s});
}

// Names and values alternate in keyValues, so a list of four strings makes two pairs.
void TestProfileFile::severalKeysAsInTurn_data() {
    QTest::addColumn<QByteArray>("file"); // "-": none
    QTest::addColumn<QStringList>("keyValues");
    const QStringList entry{u"Title3"_s, u"題"_s, u"EXE_N3"_s, u"/bin/新"_s};
    QTest::newRow("no file") << QByteArray("-") << entry;
    QTest::newRow("both replaced") << b("[EXE]\nTitle3=a\nEXE_N3=b\n[X]\n") << entry;
    QTest::newRow("one replaced, one new") << b("[exe]\r\n title3 = a \r\nZ=1\r\n") << entry;
    QTest::newRow("new section after another")
        << b("[Other]\nTitle3=o") << entry + QStringList{u"Title4"_s, u" q "_s};
    // A and a are the same key, so its value is first 1 and then 3. When saved at once, the later
    // pair must win in the same way.
    QTest::newRow("the same key twice: the last wins")
        << b("[EXE]\r\n") << QStringList{u"A"_s, u"1"_s, u"B"_s, u"2"_s, u"a"_s, u"3"_s};
}

// Saves the same pairs to two equal files, one with a single writeStrings() and one with a
// writeString() for each pair. The results must match byte for byte, which leaves the rules about
// layout to the table above.
void TestProfileFile::severalKeysAsInTurn() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, keyValues);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString atOnce = dir.filePath(u"at once/MadoList.ini"_s);
    const QString inTurn = dir.filePath(u"in turn/MadoList.ini"_s);
    QList<profile::KeyValue> pairs;
    for (qsizetype i = 0; i + 1 < keyValues.size(); i += 2)
        pairs.append({keyValues[i], keyValues[i + 1]});
    for (const QString& path : {atOnce, inTurn}) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        // For "-" the first half is already true, so the file is never opened and does not come
        // into being. Otherwise f closes at the end of each pass, which puts the bytes on disk
        // before the saves below read them.
        QVERIFY(file == "-" || (f.open(QIODevice::WriteOnly) && f.write(file) == file.size()));
    }

    SaveError error;
    QVERIFY2(profile::writeStrings(atOnce, u"EXE"_s, pairs, &error),
             qPrintable(QString::number(int(error.reason))));
    for (const auto& [key, value] : pairs)
        QVERIFY(profile::writeString(inTurn, u"EXE"_s, key, *value));
    QFile once(atOnce);
    QFile turn(inTurn);
    QVERIFY(once.open(QIODevice::ReadOnly) && turn.open(QIODevice::ReadOnly));
    QCOMPARE(once.readAll(), turn.readAll());
}

// %1 stands for the temporary folder, which does not exist until the test itself runs. The watched
// file is the one whose content must survive the failed save.
void TestProfileFile::failedWriteKeepsOldFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("watched");
    QTest::addColumn<SaveError>("reason");
    // Tests may run as root, whom file permissions do not stop; these places fail for everyone.
    QTest::newRow("file in a folder nobody can add to")
        << u"/proc/version"_s << u"/proc/version"_s << SaveError(Reason::system, EACCES);
    // After the replacement the path is the temporary folder itself.
    QTest::newRow("folder where the file should be")
        << u"%1"_s << u"%1/plain"_s << SaveError(Reason::folderInTheWay);
    QTest::newRow("parent is a regular file")
        << u"%1/plain/MadoList.ini"_s << u"%1/plain"_s << SaveError(Reason::noFolder);
}

void TestProfileFile::failedWriteKeepsOldFile() {
    QFETCH(QString, path);
    QFETCH(QString, watched);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile plain(dir.filePath(u"plain"_s));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("[EXE]\r\nTitle0=keep\r\n");
    plain.close();
    path.replace(u"%1"_s, dir.path());
    // replace() changes the string in place. A path without %1, such as /proc/version, stays as it
    // is.
    QFile old(watched.replace(u"%1"_s, dir.path()));
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();

    SaveError error;
    QVERIFY(!profile::writeString(path, u"EXE"_s, u"Title0"_s, u"new"_s, &error));
    QTEST(error, "reason");
    // The error argument may be left out, and the save must then be refused all the same.
    QVERIFY(!profile::writeString(path, u"EXE"_s, u"Title0"_s, u"new"_s));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), before);
    // A refused save may leave nothing new in view, neither a half-written file nor a folder made
    // on the way.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{u"plain"_s});
}

namespace {

// Answers every reader of a FIFO with an entry until it is stopped, so that code which opens
// the FIFO reads it and ends instead of waiting for a writer for ever.
class FifoFeeder {
public:
    explicit FifoFeeder(const QString& fifo) : m_name(QFile::encodeName(fifo)) {
        // The thread is started in the body, when all members are initialised, because feed() uses
        // the name and both flags at once.
        m_thread = std::thread([this] { feed(); });
    }
    // A test can return early from a failed check. Destroying a thread that has not been joined
    // would end the whole program.
    ~FifoFeeder() { stop(); }
    // Whether anyone opened the FIFO to read it.
    bool fed() {
        // Joining first makes the answer final, since nothing can set m_fed afterwards. It also
        // ends the feeding, so this has to be asked after the last call under test.
        stop();
        return m_fed;
    }

private:
    void stop() {
        m_stop = true;
        // stop() runs twice when fed() was called, once there and once in the destructor. The
        // second time there is no thread left to join.
        if (m_thread.joinable())
            m_thread.join();
    }
    void feed() {
        static const char entry[] = "[EXE]\r\nTitle0=fifo\r\n";
        while (!m_stop) {
            // Without O_NONBLOCK this open would itself wait for a reader.
            const int fd = ::open(m_name.constData(), O_WRONLY | O_NONBLOCK);
            // Opening a FIFO for writing in this way fails as long as nobody has it open for
            // reading, so success means that there is a reader.
            if (fd >= 0) {
                m_fed = true;
                [[maybe_unused]] const auto written = ::write(fd, entry, sizeof entry - 1);
                ::close(fd);
            }
            // The pause keeps the loop from using up a processor, and it sets how long a reader
            // may have to wait for its entry.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    QByteArray m_name;
    // The flags are shared between two threads and so are atomic. The name needs no such care, as
    // it is not changed once the thread runs.
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_fed = false;
    std::thread m_thread;
};

} // namespace

void TestProfileFile::specialFileIsNeverOpened_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("FIFO") << false;
    QTest::newRow("symbolic link to a FIFO") << true;
}

// A FIFO in the file's place would block the program at every reading, and replacing it
// would destroy whatever it belongs to.
void TestProfileFile::specialFileIsNeverOpened() {
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(u"fifo"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString path = throughLink ? dir.filePath(u"MadoList.ini"_s) : fifo;
    QVERIFY(!throughLink || QFile::link(fifo, path));
    // The feeder must run before the first read. Should the code open the FIFO after all, the test
    // then fails at the check below instead of hanging.
    FifoFeeder feeder(fifo);

    QCOMPARE(profile::readString(path, u"EXE"_s, u"Title0"_s), QString());
    // The answer has one string for each key asked for, even when nothing could be read.
    QCOMPARE(profile::readStrings(path, u"EXE"_s, {u"Title0"_s}), QStringList{QString()});
    SaveError error;
    QVERIFY(!profile::writeString(path, u"EXE"_s, u"Title0"_s, u"new"_s, &error));
    QCOMPARE(error, SaveError(Reason::notRegularFile));
    QVERIFY2(!feeder.fed(), "the FIFO was opened");
    struct stat st;
    // lstat() looks at the FIFO's own path and not at the link, to see that no regular file has
    // taken its place.
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    // The link must survive too: a save that renamed a new file over it would leave the FIFO whole
    // but lose the link.
    QCOMPARE(QFileInfo(path).symLinkTarget(), throughLink ? fifo : QString());
    // QDir leaves FIFOs out of a listing unless QDir::System is given.
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size(),
        throughLink ? 2 : 1);
}

void TestProfileFile::permissions_data() {
    QTest::addColumn<int>("fileMode"); // -1: no file
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<SaveError>("reason"); // none: saved
    // Written in place, a crash or a full disk would tear the file; its owner saves elsewhere.
    const SaveError denied(Reason::system, EACCES);
    QTest::newRow("file in a folder that cannot be written") << 0644 << false << denied;
    QTest::newRow("new file in a folder that cannot be written") << -1 << false << denied;
    // The folder would allow a new file to be renamed over this one, as renaming does not ask for
    // the old file's own permissions. The refusal therefore has to come from looking at the file
    // itself.
    QTest::newRow("file that may not be written") << 0444 << true << denied;
    // Saving keeps the rest of the file, which cannot be done when that rest cannot be read. This
    // has a reason of its own and no system error number.
    QTest::newRow("file that may not be read") << 0200 << true << SaveError(Reason::unreadable);
}

void TestProfileFile::permissions() {
    // Permission bits do not stop root, so none of these saves would be refused as expected.
    if (::geteuid() == 0)
        return rerunAsOrdinaryUser();
    QFETCH(int, fileMode);
    QFETCH(bool, folderWritable);
    QFETCH(SaveError, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"program"_s);
    const QString path = folder + u"/MadoList.ini"_s;
    QVERIFY(QDir().mkpath(folder));
    const QByteArray before = b("[EXE]\r\nTitle0=old\r\n");
    QFile file(path);
    // The file is filled before its mode is set, and the folder is closed last of all, because
    // both steps would fail the other way round.
    if (fileMode >= 0) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
    }
    if (!folderWritable)
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Put permissions back so the file can be checked and the folder removed.
    const auto restore = [&] {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        ::chmod(QFile::encodeName(path).constData(), 0644);
    };
    // A failed check returns from the test at once, and the guard then still opens the folder, so
    // that the temporary folder can be emptied. On the normal way restore runs twice, which
    // changes nothing.
    const auto restoreOnFailure = qScopeGuard(restore);

    SaveError error;
    const bool saved = profile::writeStrings(
        path, u"EXE"_s, {{u"Title0"_s, u"new"_s}, {u"EXE_N0"_s, u"/p"_s}}, &error);
    // The modes go back before the checks, as the file with mode 0200 could not be opened for
    // reading otherwise.
    restore();
    const bool refused = reason.reason != Reason::none;
    QCOMPARE(saved, !refused);
    QVERIFY(error.reason == reason.reason);
    QCOMPARE(error.error, reason.error);
    // The path is shown beside the reason; the reason need not repeat it.
    QVERIFY2(!error.systemText.contains(u"MadoList.ini"_s), qPrintable(error.systemText));
    const QByteArray after = refused ? before : b("[EXE]\r\nTitle0=new\r\nEXE_N0=/p\r\n");
    // When there was no file and the save was refused, there is nothing to open. The listing below
    // then has to be empty.
    if (fileMode >= 0 || !refused) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), after);
    }
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             file.exists() ? QStringList{u"MadoList.ini"_s} : QStringList());
}

// named holds the characters the error must list, in the order of their appearance and each one
// once: ¥〜¥ gives ¥ and 〜.
void TestProfileFile::unsavableTextWritesNothing_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("accented path")
        << u"EXE"_s << u"EXE_N0"_s << u"/home/josé/bin/run"_s << QStringList{u"é"_s};
    QTest::newRow("look-alikes") << u"EXE"_s << u"Title0"_s << u"¥〜¥"_s
                                 << QStringList{u"¥"_s, u"〜"_s};
    // The emoji takes two UTF-16 units in a QString but has to be named as one character, not as
    // two halves.
    QTest::newRow("emoji") << u"EXE"_s << u"Title0"_s << u"a😀b"_s << QStringList{u"😀"_s};
    QTest::newRow("key") << u"EXE"_s << u"Tïtle0"_s << u"x"_s << QStringList{u"ï"_s};
    QTest::newRow("section") << u"ÉXE"_s << u"Title0"_s << u"x"_s << QStringList{u"É"_s};
    QTest::newRow("invisible") << u"EXE"_s << u"Title0"_s << u"a\u00A0b"_s
                               << QStringList{u"\u00A0"_s};
    QTest::newRow("many") << u"EXE"_s << u"Title0"_s << u"àáâãäåæ"_s
                          << u"à á â ã ä å æ"_s.split(u' ');
}

void TestProfileFile::unsavableTextWritesNothing() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"MadoList.ini"_s);
    const QByteArray before = b("[EXE]\r\nTitle0=old\r\nEXE_N0=/bin/old\r\n");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();

    SaveError error;
    SaveError refusal(Reason::unencodable);
    refusal.characters = named;
    QVERIFY(!profile::writeString(path, section, key, value, &error));
    QCOMPARE(error, refusal);
    // Nor are keys that could be saved written along with one that cannot.
    error = {};
    // The pair that could be saved comes first, so code that wrote pair by pair would already have
    // put Title1 into the file.
    QVERIFY(
        !profile::writeStrings(path, section, {{u"Title1"_s, u"fine"_s}, {key, value}}, &error));
    QCOMPARE(error, refusal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{u"MadoList.ini"_s});
}

// Each row has at least 20 MiB of junk, enough for any work that grows faster than the file to
// show as a very long run.
void TestProfileFile::hugeDamagedFile_data() {
    QTest::addColumn<QByteArray>("junk");
    const qsizetype size = 20 << 20;
    QByteArray mixed;
    const QByteArray pattern = b("\0\0\x81\xFF[no close\r\n;c\n\x83\x5D]==\"'\0\r\r\n[\n   \t\n");
    // Whole patterns are added until the size is reached, so this junk may end a little beyond it.
    while (mixed.size() < size)
        mixed += pattern;
    QTest::newRow("mixed lines with NULs") << mixed;
    QTest::newRow("one line of lead bytes") << QByteArray(size, '\x81');
    QTest::newRow("only line ends") << QByteArray(size, '\n');
    QTest::newRow("only NULs") << QByteArray(size, '\0');
}

// Whatever the file holds, a read and a write cost one pass over it.
void TestProfileFile::hugeDamagedFile() {
    QFETCH(QByteArray, junk);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"MadoList.ini"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[EXE]\nTitle0=first\n");
    file.write(junk);
    file.close();

    QCOMPARE(profile::readString(path, u"EXE"_s, u"Title0"_s), u"first"_s);
    QVERIFY(profile::writeString(path, u"EXE"_s, u"Title0"_s, u"second"_s));
    // [Last] is not in the file, so the search has to go through all the junk before the section
    // can be added behind it.
    QVERIFY(profile::writeString(path, u"Last"_s, u"Key"_s, u"end"_s));
    QCOMPARE(profile::readString(path, u"EXE"_s, u"Title0"_s), u"second"_s);
    QCOMPARE(profile::readString(path, u"Last"_s, u"Key"_s), u"end"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    QVERIFY(after.startsWith("[EXE]\nTitle0=second\n"));
    // "[EXE]\n" has 6 bytes and "Title0=second\n" has 14, so the junk starts at byte 20. Only its
    // own length is compared, because the section [Last] follows it.
    QCOMPARE(after.mid(20, junk.size()), junk);
}

void TestProfileFile::longValuesAreCut_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("longest");
    QTest::newRow("shorter") << u"abc"_s << 4;
    QTest::newRow("exactly as long") << u"abcd"_s << 4;
    QTest::newRow("ASCII") << u"abcdefghij"_s << 4;
    // The limit counts characters and not bytes: 3 gives 表示表, which takes 6 bytes in the file.
    QTest::newRow("double-byte") << u"表示表示表示表示"_s << 3;
    // One byte ahead shifts every double-byte character, so the byte limit ends inside one.
    QTest::newRow("mixed") << u"a表示表示表示表示表示"_s << 4;
    // A limit of 0 gives empty strings. It does not mean that there is no limit.
    QTest::newRow("nothing") << u"abc"_s << 0;
    QTest::newRow("large file") << QString(3 << 20, u'x') + u"表"_s << 5;
}

void TestProfileFile::longValuesAreCut() {
    QFETCH(QString, value);
    QFETCH(int, longest);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"MadoList.ini"_s);
    QVERIFY(profile::writeStrings(path, u"EXE"_s, {{u"Title0"_s, value}, {u"EXE_N0"_s, u"p"_s}}));
    // The limit holds for each value on its own, so the long Title0 takes nothing away from
    // EXE_N0. In the mixed row, 4 characters are a表示表, which is 7 bytes; a cut at two bytes for
    // each character would fall at 8, inside the next one.
    QCOMPARE(profile::readStrings(path, u"EXE"_s, {u"Title0"_s, u"EXE_N0"_s}, longest),
             (QStringList{value.left(longest), u"p"_s.left(longest)}));
    // Without a limit the value comes back whole, which shows that the cut happened in reading and
    // not in saving.
    QCOMPARE(profile::readStrings(path, u"EXE"_s, {u"Title0"_s}), QStringList{value});
}

// This main function creates no application object, so a test that needs an event loop could not
// simply be added here.
QTEST_APPLESS_MAIN(TestProfileFile)
#include "test_profile_file.moc"
