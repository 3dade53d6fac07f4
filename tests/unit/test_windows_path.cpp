/*
 * Checks how Windows texts are taken apart: paths into a root and names, command lines into
 * arguments, and program files into kinds by their first bytes and their name. Each pair of
 * methods works from a table, where the data method fills rows and its partner runs once per row.
 * Reading a path and judging it are separate steps, so a text can be read as a path and still
 * carry a flaw. The last test takes a path from an entry list on disk, where decoding has to come
 * before splitting.
 */
#include "launcher/entry_store.h"
#include "wine/program_bits.h"
#include "wine/windows_path.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestWindowsPath : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void flaws_data();
    void flaws();
    void spelling_data();
    void spelling();
    void commandLines_data();
    void commandLines();
    void programKinds_data();
    void programKinds();
    void programNames_data();
    void programNames();
    void cp932NameFromTheListKeepsItsSecondByte();
};

void TestWindowsPath::reading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isPath");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("names");
    const QStringList none;
    QTest::newRow("program") << u"C:\\Program Files\\Foo\\foo.exe"_s << true << u"C:"_s
                             << QStringList{u"Program Files"_s, u"Foo"_s, u"foo.exe"_s};
    // The drive letter is raised to upper case, while the names keep the case they were written
    // in.
    QTest::newRow("lower-case letter") << u"c:\\WINDOWS\\NOTEPAD.EXE"_s << true << u"C:"_s
                                       << QStringList{u"WINDOWS"_s, u"NOTEPAD.EXE"_s};
    QTest::newRow("slashes") << u"D:/文書/予定.txt"_s << true << u"D:"_s
                             << QStringList{u"文書"_s, u"予定.txt"_s};
    QTest::newRow("both separators")
        << u"e:\\a/b\\c"_s << true << u"E:"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("root") << u"C:\\"_s << true << u"C:"_s << none;
    QTest::newRow("letter alone") << u"C:"_s << true << u"C:"_s << none;
    // Separators in a row count as one, and one at the end adds no empty name.
    QTest::newRow("doubled separators")
        << u"C:\\\\a\\\\\\b\\"_s << true << u"C:"_s << QStringList{u"a"_s, u"b"_s};
    // The dot is dropped and dot-dot takes back the name before it: a, b, then b removed, then c
    // leaves a and c.
    QTest::newRow("dot and dot-dot")
        << u"C:\\a\\.\\b\\..\\c"_s << true << u"C:"_s << QStringList{u"a"_s, u"c"_s};
    // With no name left to take back, dot-dot does nothing, so both of them vanish here.
    QTest::newRow("above the root") << u"C:\\..\\..\\a"_s << true << u"C:"_s << QStringList{u"a"_s};
    // Dots and blanks are cut from the end of a name in any mix: "readme.txt. .." loses four
    // characters and "dir. " two.
    QTest::newRow("trailing dots and blanks") << u"C:\\dir. \\readme.txt. .."_s << true << u"C:"_s
                                              << QStringList{u"dir"_s, u"readme.txt"_s};
    // Cutting the end of ". ." leaves nothing, so the name drops out instead of staying as an
    // empty one.
    QTest::newRow("name of dots and blanks only")
        << u"C:\\a\\. .\\b"_s << true << u"C:"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("leading blank kept")
        << u"C:\\ lead\\x"_s << true << u"C:"_s << QStringList{u" lead"_s, u"x"_s};
    QTest::newRow("share") << u"\\\\server\\share\\dir\\f.txt"_s << true << u"\\\\server\\share"_s
                           << QStringList{u"dir"_s, u"f.txt"_s};
    // Server and share belong to the root and keep their case, unlike a drive letter; slashes
    // between them become backslashes.
    QTest::newRow("share with slashes")
        << u"\\\\Server/Share/x. "_s << true << u"\\\\Server\\Share"_s << QStringList{u"x"_s};
    QTest::newRow("share root") << u"\\\\server\\share"_s << true << u"\\\\server\\share"_s << none;
    // After the verbatim prefix names are taken as written, so "a. " keeps the dot and blank that
    // the usual spelling would lose.
    QTest::newRow("verbatim drive")
        << u"\\\\?\\C:\\a. \\b"_s << true << u"C:"_s << QStringList{u"a. "_s, u"b"_s};
    // The UNC marker is recognised in lower case too, and the root comes out in the ordinary share
    // spelling.
    QTest::newRow("verbatim share")
        << u"\\\\?\\unc\\srv\\sh\\x"_s << true << u"\\\\srv\\sh"_s << QStringList{u"x"_s};
    // A share needs two backslashes in front, then a server and a share name; with slashes in
    // front the text is a Unix path. A drive needs a single letter and a colon, followed by a
    // separator or by nothing, so C:foo is refused although C: alone is read. The text serves as
    // the row's name as well.
    for (const char* text :
         {"\\\\server", "\\\\server\\", "\\\\\\x\\y", "/usr/bin/xterm", "//server/share/x", "C:foo",
          "1:\\x", "CC:\\x", "http://x.example/", "mailto:a@b", "xterm", "", ":\\x", "\\x"})
        QTest::newRow(text) << QString::fromUtf8(text) << false << QString() << none;
}

void TestWindowsPath::reading() {
    QFETCH(QString, text);
    QFETCH(bool, isPath);
    const std::optional<WindowsPath> path = wine::readWindowsPath(text);
    QCOMPARE(path.has_value(), isPath);
    // A refused text has no root or names to look at, which is why those columns stay empty in its
    // rows.
    if (!path)
        return;
    // QTEST fetches the expected value from the named column itself, so root and names need no
    // QFETCH above.
    QTEST(path->rootText(), "root");
    QTEST(path->names, "names");
}

void TestWindowsPath::flaws_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flaw");
    // Local int copies of the flaw values; the test casts its result to int as well, so both sides
    // compare as one type.
    enum Flaw {
        none = int(WindowsPath::Flaw::none),
        leavesRoot = int(WindowsPath::Flaw::leavesRoot),
        invalid = int(WindowsPath::Flaw::invalid)
    };
    // Stepping up stops at the root in the usual spelling, as Windows has it.
    QTest::newRow("above the root") << u"C:\\..\\..\\tool"_s << int(Flaw::none);
    QTest::newRow("above a share") << u"\\\\s\\sh\\..\\..\\tool"_s << int(Flaw::none);
    // Three dots, or two inside a longer name, are no step upwards even where names are taken as
    // written.
    QTest::newRow("dots in a name") << u"\\\\?\\C:\\...\\a..b"_s << int(Flaw::none);
    // In the verbatim spelling dot-dot is not resolved, so it is reported as leaving the root.
    QTest::newRow("verbatim up") << u"\\\\?\\C:\\..\\outside\\tool"_s << int(Flaw::leavesRoot);
    // One step down and two up: slashes after the verbatim prefix must not hide the dot-dots.
    QTest::newRow("verbatim up, slashes") << u"\\\\?\\C:/a/../../tool"_s << int(Flaw::leavesRoot);
    QTest::newRow("verbatim share up")
        << u"\\\\?\\UNC\\server\\share\\..\\outside\\tool"_s << int(Flaw::leavesRoot);
    // A single dot cannot leave the root, but it is no valid name in a verbatim path.
    QTest::newRow("verbatim dot") << u"\\\\?\\C:\\.\\tool"_s << int(Flaw::invalid);
    // Dots in the place of the server or share would make the root itself point elsewhere, so they
    // count as leaving it, unlike dot-dot among the names after a usual root.
    QTest::newRow("server and share up") << u"\\\\..\\..\\tool"_s << int(Flaw::leavesRoot);
    QTest::newRow("share up") << u"\\\\server\\..\\tool"_s << int(Flaw::leavesRoot);
    QTest::newRow("server here") << u"\\\\.\\share\\tool"_s << int(Flaw::leavesRoot);
    // The server is judged with its trailing dots and blanks cut, which leaves ". ." with no name
    // at all.
    QTest::newRow("server of dots and blanks")
        << u"\\\\. .\\share\\tool"_s << int(Flaw::leavesRoot);
    QTest::newRow("verbatim share here")
        << u"\\\\?\\UNC\\server\\.\\tool"_s << int(Flaw::leavesRoot);
    QTest::newRow("vertical tab") << u"C:\\\x0Btool.exe"_s << int(Flaw::invalid);
    // The NUL is added as a QChar and must stay in the text; cut there, the path would pass as a
    // plain C:\a.exe.
    QTest::newRow("NUL") << QString(u"C:\\a.exe"_s + QChar(0) + u".txt"_s) << int(Flaw::invalid);
    // Control characters are looked for in the root too, not just in the names.
    QTest::newRow("newline in a share") << u"\\\\s\nx\\sh\\f"_s << int(Flaw::invalid);
    QTest::newRow("DEL is a name's") << u"C:\\a\x7F"_s << int(Flaw::none);
}

void TestWindowsPath::flaws() {
    QFETCH(QString, text);
    const std::optional<WindowsPath> path = wine::readWindowsPath(text);
    // Flawed paths are still read: the flaw is a field of the result, and an empty result would
    // fail here.
    QVERIFY(path);
    QTEST(int(path->flaw), "flaw");
}

void TestWindowsPath::spelling_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spelt");
    QTest::newRow("slashes") << u"c:/a/b"_s << u"C:\\a\\b"_s;
    // A bare drive gets its backslash back, since without it the text would mean the drive's
    // current folder.
    QTest::newRow("root") << u"d:"_s << u"D:\\"_s;
    QTest::newRow("share") << u"\\\\s/sh/x"_s << u"\\\\s\\sh\\x"_s;
}

void TestWindowsPath::spelling() {
    QFETCH(QString, text);
    // The result is used unchecked, so each row of this table has to be a readable path.
    QTEST(wine::readWindowsPath(text)->text(), "spelt");
}

void TestWindowsPath::commandLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << u"  "_s << QStringList();
    QTest::newRow("blanks and tabs") << u" /s\t a  b "_s << QStringList{u"/s"_s, u"a"_s, u"b"_s};
    QTest::newRow("quoted blank") << u"-c \"touch M\""_s << QStringList{u"-c"_s, u"touch M"_s};
    // Quotes open and close within a word without ending it, so both parts join into one argument.
    QTest::newRow("quotes inside a word") << u"a\"b c\"d"_s << QStringList{u"ab cd"_s};
    // A pair of quotes with nothing inside still counts as an argument, an empty one.
    QTest::newRow("empty quotes") << u"\"\" x"_s << QStringList{QString(), u"x"_s};
    // Backslashes are plain characters unless a quote follows. The two before the last quote give
    // one backslash, and that quote then closes the argument.
    QTest::newRow("path backslashes")
        << u"C:\\a\\ \"C:\\b c\\\\\""_s << QStringList{u"C:\\a\\"_s, u"C:\\b c\\"_s};
    // An odd backslash makes the quote literal: one gives a bare quote, three give one backslash
    // and a quote.
    QTest::newRow("escaped quote") << u"\\\"x\\\\\\\"y"_s << QStringList{u"\"x\\\"y"_s};
    QTest::newRow("doubled quote inside quotes") << u"\"a \"\" b\""_s << QStringList{u"a \" b"_s};
    // The end of the line closes an open quote, and the blank before it stays in the argument.
    QTest::newRow("unclosed quote") << u"\"a b"_s << QStringList{u"a b"_s};
    QTest::newRow("Japanese") << u"予定 表"_s << QStringList{u"予定"_s, u"表"_s};
}

void TestWindowsPath::commandLines() {
    QFETCH(QString, line);
    QTEST(wine::splitCommandLine(line), "arguments");
}

namespace {

// An MZ header whose next header, at 0x40, starts with `next`.
QByteArray program(const QByteArray& next) {
    // The first 60 bytes are MZ and zeros; the four after them hold the offset 0x40, low byte
    // first, which is where the head ends and the next header begins.
    QByteArray head = "MZ" + QByteArray(0x3A, '\0') + QByteArray("\x40\0\0\0", 4);
    // The zeros behind give a reader room to look at fields past the short header passed in.
    return head + next + QByteArray(64, '\0');
}

} // namespace

void TestWindowsPath::programKinds_data() {
    using wine::ProgramBits;
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bits");
    // The length is given because the bytes hold zeros, at which a plain C string would end. The
    // machine number follows the signature, low byte first: 0x8664 here.
    QTest::newRow("64-bit") << program(QByteArray("PE\0\0\x64\x86", 6)) << u"a.exe"_s
                            << int(ProgramBits::bits64);
    QTest::newRow("32-bit") << program(QByteArray("PE\0\0\x4C\x01", 6)) << u"a.scr"_s
                            << int(ProgramBits::bits32);
    QTest::newRow("Windows 3.1") << program("NE\x05\x0A") << u"CLOCK.EXE"_s
                                 << int(ProgramBits::bits16);
    // Four bytes are too few to hold the next header's offset, yet the MZ at the front settles it
    // as a 16-bit program.
    QTest::newRow("DOS, short") << QByteArray("MZ\x90\0", 4) << u"a.exe"_s
                                << int(ProgramBits::bits16);
    // The offset reads 0x10000, far beyond these 64 bytes, so no next header is found and the file
    // counts as DOS.
    QTest::newRow("DOS, header past the head")
        << ("MZ" + QByteArray(0x3A, '\0') + QByteArray("\0\0\1\0", 4)) << u"a.exe"_s
        << int(ProgramBits::bits16);
    // Without an MZ the name decides: .com makes it a program, while the same lack under .exe
    // gives unknown.
    QTest::newRow("bare .com") << QByteArray("\xB4\x09\xBA", 3) << u"EDIT.COM"_s
                               << int(ProgramBits::bits16);
    QTest::newRow("no program") << QByteArray("plain words") << u"a.exe"_s
                                << int(ProgramBits::unknown);
    QTest::newRow("other machine")
        << program(QByteArray("PE\0\0\xC4\x01", 6)) << u"a.exe"_s << int(ProgramBits::unknown);
    QTest::newRow("nothing") << QByteArray() << u"a.exe"_s << int(ProgramBits::unknown);
}

void TestWindowsPath::programKinds() {
    QFETCH(QByteArray, head);
    QFETCH(QString, name);
    QTEST(int(wine::programBits(head, name)), "bits");
}

void TestWindowsPath::programNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("program");
    // The ending is compared without regard to case, and installers, batch files and shortcuts
    // count as programs too.
    for (const char* name : {"C:\\x\\FOO.EXE", "/home/u/setup.msi", "a.Com", "run.bat",
                             "C:\\Users\\Public\\Desktop\\Foo.lnk", "表.exe"})
        QTest::newRow(name) << QString::fromUtf8(name) << true;
    // The last ending counts, in full, and a name must stand before it. A backslash has to be seen
    // as a separator here, or C:\dir\.exe would seem to have one.
    for (const char* name : {"/usr/bin/xterm", "readme.txt", ".exe", "C:\\dir\\.exe", "/x/.lnk",
                             "foo.exe.txt", "foo.exec", "http://x/", ""})
        QTest::newRow(name) << QString::fromUtf8(name) << false;
}

void TestWindowsPath::programNames() {
    QFETCH(QString, name);
    QTEST(wine::isWindowsProgramName(name), "program");
}

// 表 is 95 5C in CP932: read byte by byte, its second byte would split the name in two.
void TestWindowsPath::cp932NameFromTheListKeepsItsSecondByte() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString list = folder.filePath(u"MadoList.ini"_s);
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Raw CP932 bytes, not UTF-8. Both 95 5C and 97 5C end in the byte of a backslash, so the path
    // has three real separators' worth of traps: split as bytes, it would break inside two
    // letters.
    file.write("[EXE]\r\nTitle0=\x95\x5C\r\nEXE_N0=D:\\\x95\x5C\\\x97\x5C\x92\xE8.txt\r\n");
    // Closing writes out what is buffered, which has to happen before the store opens the list by
    // name.
    file.close();
    const std::optional<WindowsPath> path = wine::readWindowsPath(EntryStore(list).ReadPath(0));
    QVERIFY(path);
    QCOMPARE(path->rootText(), u"D:"_s);
    QCOMPARE(path->names, (QStringList{u"表"_s, u"予定.txt"_s}));
}

QTEST_GUILESS_MAIN(TestWindowsPath)
#include "test_windows_path.moc"
