/*
 * Checks the mapping between Windows paths and files in a Wine prefix, in both directions, and the
 * reading of Windows shortcuts. The mapping tests share one small prefix on disk, built once
 * before them; they pass its folder directly or through WINEPREFIX, which they put back
 * afterwards. The shortcut tests need no files: a builder lays out the bytes from a few texts, and
 * the reader must return the same texts. Damaged bytes must give an empty result, not a partly
 * read one.
 */
#include "wine/shell_link.h"
#include "wine/windows_side.h"
#include "wine/wine_prefix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

// A prefix laid out as Wine lays it out, in a temporary folder: drive C: in drive_c, D: a
// folder inside it, Z: the whole file system, one network share, and E: a dangling link.
class TestWinePrefix : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mapsThroughTheDrivesLinks_data();
    void mapsThroughTheDrivesLinks();
    void shortNamesThatFitSeveralAreNamed();
    void spellsFilesOnItsDrivesTheWindowsWay_data();
    void spellsFilesOnItsDrivesTheWindowsWay();
    void followsWinePrefixFromTheEnvironment();
    void onlyWindowsProgramsKeepTheWindowsSpelling();
    void readsShortcuts_data();
    void readsShortcuts();
    void readsTheShortcutsOwnIcon();
    void readsFolderAndArguments();
    void damagedShortcutsReadEmpty();

private:
    // Turns a path relative to the temporary folder into a full one; the tables hold relative
    // paths because the folder's name differs from run to run.
    QString at(const QString& relative) const { return m_root.filePath(relative); }
    // Set by initTestCase and read by the mapping tests.
    QString m_prefix;
    // Removed with its content when the test object goes.
    QTemporaryDir m_root;
};

// Qt Test runs this once before the other slots; if it fails, they are not run.
void TestWinePrefix::initTestCase() {
    QVERIFY(m_root.isValid());
    m_prefix = at(u"prefix"_s);
    const QDir root(m_root.path());
    // The unc/Server folder has to be made here, since creating the share's link later does not
    // create its parents.
    for (const char* folder :
         {"prefix/dosdevices/unc/Server", "prefix/drive_c/windows",
          "prefix/drive_c/Program Files/Foo", "prefix/drive_c/Program Files (x86)/Bar",
          "prefix/drive_c/My Documents", "prefix/drive_c/games", "shared/docs"})
        QVERIFY(root.mkpath(QString::fromUtf8(folder)));
    for (const char* file :
         {"prefix/drive_c/windows/notepad.exe", "prefix/drive_c/Program Files/Foo/foo.exe",
          "prefix/drive_c/games/game.exe", "shared/docs/memo.txt",
          "prefix/drive_c/My Documents/予定.txt", "prefix/drive_c/My Documents/README.TXT",
          "prefix/drive_c/My Documents/Long Name One.txt",
          "prefix/drive_c/My Documents/Long Name Two.txt",
          "prefix/drive_c/My Documents/日本語のながい名前.txt",
          "prefix/drive_c/My Documents/a+b;c d.html"}) {
        // Opening for writing is enough to create an empty file; the mapping looks at names, not
        // at content.
        QFile f(at(QString::fromUtf8(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString devices = m_prefix + u"/dosdevices/"_s;
    // A relative target counts from the folder the link lies in, so this leads from dosdevices to
    // its neighbour drive_c.
    QVERIFY(QFile::link(u"../drive_c"_s, devices + u"c:"_s));
    QVERIFY(QFile::link(u"../drive_c/games"_s, devices + u"d:"_s));
    QVERIFY(QFile::link(u"/"_s, devices + u"z:"_s));
    // Nothing is created at the target, so the link exists but leads nowhere.
    QVERIFY(QFile::link(at(u"nowhere"_s), devices + u"e:"_s));
    QVERIFY(QFile::link(at(u"shared"_s), devices + u"unc/Server/Share"_s));
}

void TestWinePrefix::mapsThroughTheDrivesLinks_data() {
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("local"); // relative to the temporary folder; "-" for none
    // The names on disk may differ in case from those asked for, and the answer carries the
    // spelling on disk.
    QTest::newRow("names in another case")
        << u"C:\\WINDOWS\\NOTEPAD.EXE"_s << u"prefix/drive_c/windows/notepad.exe"_s;
    QTest::newRow("blank in a name")
        << u"c:/program files/foo/FOO.exe"_s << u"prefix/drive_c/Program Files/Foo/foo.exe"_s;
    // Names are matched as far as they exist: Windows becomes windows, and from Missing on the
    // text is kept as given.
    QTest::newRow("missing file kept as spelt")
        << u"C:\\Windows\\Missing\\X.EXE"_s << u"prefix/drive_c/windows/Missing/X.EXE"_s;
    // The result names the folder behind the link, not dosdevices/d:, so the same file has one
    // local path through C: and D:.
    QTest::newRow("drive inside a drive")
        << u"D:\\GAME.EXE"_s << u"prefix/drive_c/games/game.exe"_s;
    QTest::newRow("share") << u"\\\\server\\share\\DOCS\\memo.txt"_s << u"shared/docs/memo.txt"_s;
    QTest::newRow("drive root") << u"C:\\"_s << u"prefix/drive_c"_s;
    QTest::newRow("unmapped letter") << u"F:\\x.exe"_s << u"-"_s;
    // A drive whose link leads nowhere is treated like one that is not mapped, whereas a missing
    // file on a good drive still gets a path.
    QTest::newRow("dangling link") << u"E:\\x.exe"_s << u"-"_s;
    QTest::newRow("unmapped share") << u"\\\\server\\other\\x"_s << u"-"_s;
    QTest::newRow("unknown server") << u"\\\\elsewhere\\share\\x"_s << u"-"_s;
    // Short names as Windows 95 made them; of two that fit, the one holding the rest.
    QTest::newRow("short names") << u"C:\\PROGRA~1\\FOO\\FOO.EXE"_s
                                 << u"prefix/drive_c/Program Files/Foo/foo.exe"_s;
    // Both program folders shorten to PROGRA; Bar exists in the one with (x86), which decides.
    QTest::newRow("short name, the other fits")
        << u"C:\\progra~2\\bar"_s << u"prefix/drive_c/Program Files (x86)/Bar"_s;
    QTest::newRow("short folder, Japanese file")
        << u"C:\\MYDOCU~1\\予定.txt"_s << u"prefix/drive_c/My Documents/予定.txt"_s;
    // The stem has six places before ~1, counted in CP932 bytes: three letters of two bytes fill
    // them.
    QTest::newRow("Japanese letters count two")
        << u"C:\\MYDOCU~1\\日本語~1.TXT"_s
        << u"prefix/drive_c/My Documents/日本語のながい名前.txt"_s;
    // Plus and semicolon turn into underscores and the blank drops out, so "a+b;c d" gives A_B_CD,
    // and html is cut to HTM.
    QTest::newRow("letters a short name may not hold")
        << u"C:\\MYDOCU~1\\A_B_CD~1.HTM"_s << u"prefix/drive_c/My Documents/a+b;c d.html"_s;
    // README.TXT fits the short form already and so never gets a numbered one; the text stays as
    // spelt and names no existing file.
    QTest::newRow("a short name itself has none")
        << u"C:\\MYDOCU~1\\README~1.TXT"_s << u"prefix/drive_c/My Documents/README~1.TXT"_s;
}

// Where two long names fit and nothing tells them apart, both are named, and none is taken.
void TestWinePrefix::shortNamesThatFitSeveralAreNamed() {
    const WinePrefix prefix(m_prefix);
    // Both names shorten to LONGNA once the blanks are out, and the 2 is not taken as a hint at
    // the second.
    const WindowsPath path = *wine::readWindowsPath(u"C:\\MYDOCU~1\\LONGNA~2.TXT"_s);
    QCOMPARE(prefix.shortNameChoices(path),
             (QStringList{u"Long Name One.txt"_s, u"Long Name Two.txt"_s}));
    // A path is still returned, but it must not lead to either of the two files.
    QVERIFY(!QFileInfo::exists(*prefix.localPath(path)));
    // Two folders fit PROGRA~1, but Foo lies in just one of them, so there is nothing left to
    // choose.
    QVERIFY(prefix.shortNameChoices(*wine::readWindowsPath(u"C:\\PROGRA~1\\FOO"_s)).isEmpty());
}

void TestWinePrefix::mapsThroughTheDrivesLinks() {
    QFETCH(QString, windows);
    QFETCH(QString, local);
    const std::optional<QString> found =
        WinePrefix(m_prefix).localPath(*wine::readWindowsPath(windows));
    // The dash marks rows that must give no path at all, as opposed to a path to a missing file.
    if (local == u"-"_s) {
        QVERIFY2(!found, qPrintable(found.value_or(QString())));
        return;
    }
    QVERIFY(found);
    // The mapping resolves links, so the expected path has to start from the resolved temporary
    // folder, which may itself be reached through a link.
    QCOMPARE(*found, QDir(m_root.path()).canonicalPath() + u'/' + local);
}

void TestWinePrefix::spellsFilesOnItsDrivesTheWindowsWay_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("windows"); // "-" for none
    QTest::newRow("on C:") << u"prefix/drive_c/Program Files/Foo/foo.exe"_s
                           << u"C:\\Program Files\\Foo\\foo.exe"_s;
    // The way in through dosdevices is resolved first, so it ends up on C: like a path through
    // drive_c.
    QTest::newRow("through the drive's link")
        << u"prefix/dosdevices/c:/windows/notepad.exe"_s << u"C:\\windows\\notepad.exe"_s;
    // The file lies on C: as games\game.exe and on D: as game.exe; the drive whose folder is
    // nearest to it wins.
    QTest::newRow("closest drive") << u"prefix/drive_c/games/game.exe"_s << u"D:\\game.exe"_s;
    // Z: would hold any file at all, so a file reachable through it alone gets no Windows
    // spelling.
    QTest::newRow("only on the drive of everything") << u"shared/docs/memo.txt"_s << u"-"_s;
    // Unlike the way from Windows to local, this direction requires the file to exist.
    QTest::newRow("missing") << u"prefix/drive_c/none.exe"_s << u"-"_s;
}

void TestWinePrefix::spellsFilesOnItsDrivesTheWindowsWay() {
    QFETCH(QString, local);
    QFETCH(QString, windows);
    const std::optional<QString> spelt = WinePrefix(m_prefix).windowsPath(at(local));
    // No Windows path reads as a bare dash, so it can stand in for an empty result.
    QCOMPARE(spelt.value_or(u"-"_s), windows);
}

void TestWinePrefix::followsWinePrefixFromTheEnvironment() {
    // The variable belongs to the whole process and would reach later tests. A null value means it
    // was not set, which differs from set but empty.
    const QByteArray before = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", m_prefix.toLocal8Bit());
    QCOMPARE(WinePrefix::current().folder(), m_prefix);
    // Wine takes no relative prefix, and neither do we.
    qputenv("WINEPREFIX", "relative/prefix");
    QCOMPARE(WinePrefix::current().folder(), QDir::homePath() + u"/.wine"_s);
    qunsetenv("WINEPREFIX");
    QCOMPARE(WinePrefix::current().folder(), QDir::homePath() + u"/.wine"_s);
    // The variable is unset at this point, so there is something to do only if it had a value
    // before.
    if (!before.isNull())
        qputenv("WINEPREFIX", before);
}

// What the registration dialog puts into an entry for a file chosen in the file dialog.
void TestWinePrefix::onlyWindowsProgramsKeepTheWindowsSpelling() {
    const QByteArray before = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", m_prefix.toLocal8Bit());
    const QString document = at(u"prefix/drive_c/windows/readme.txt"_s);
    // The file must exist, or the lack of it would explain the local spelling instead of its .txt
    // ending. The unnamed QFile closes at the end of the statement.
    QFile(document).open(QIODevice::WriteOnly);
    // A program by its ending, but outside the folders of C: and D:, so it keeps its local path.
    const QString outside = at(u"shared/docs/tool.exe"_s);
    QFile(outside).open(QIODevice::WriteOnly);
    QCOMPARE(wine::entryText(at(u"prefix/drive_c/Program Files/Foo/foo.exe"_s)),
             u"C:\\Program Files\\Foo\\foo.exe"_s);
    QCOMPARE(wine::entryText(document), document);
    QCOMPARE(wine::entryText(outside), outside);
    // With no prefix at that place there are no drives to match, and even a program stays as it
    // was chosen.
    qputenv("WINEPREFIX", at(u"no prefix here"_s).toLocal8Bit());
    const QString program = at(u"prefix/drive_c/games/game.exe"_s);
    QCOMPARE(wine::entryText(program), program);
    before.isNull() ? qunsetenv("WINEPREFIX") : qputenv("WINEPREFIX", before);
}

namespace {

// Writes the low byte first whatever the machine's own order, as the shortcut format wants: 0x4C
// becomes 4C 00 00 00.
QByteArray u32(quint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray u16(quint16 v) {
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}
// Works by UTF-16 units, so a letter outside the basic range takes two, and ends with a two-byte
// zero.
QByteArray utf16z(const QString& s) {
    QByteArray b;
    for (QChar c : s)
        b += u16(c.unicode());
    return b + u16(0);
}

// Empty texts are left out of the shortcut together with their flags, so a test sets just the
// parts it is about.
struct LinkParts {
    QByteArray localBase;     // code-page bytes, without the zero
    QString localBaseUnicode; // when set, the header gives the UTF-16 texts too
    QByteArray share;         // "\\server\share" in code-page bytes
    QByteArray suffix;
    QString relative;  // a UTF-16 relative path string
    QString folder;    // the working folder, UTF-16
    QString arguments; // UTF-16
    QString icon;      // the icon location, UTF-16
    qint32 iconIndex = 0;
    bool idList = false;
};

// A shortcut laid out as the format describes it: the 76-byte header, an ID list, the link
// information with its texts, then the string data.
QByteArray shortcut(const LinkParts& p) {
    // The flags say which parts follow the header; they must agree with what is appended below, or
    // a reader would take one part for another.
    quint32 flags = 0x80; // texts in UTF-16
    if (p.idList)
        flags |= 0x1;
    const bool info = !p.localBase.isEmpty() || !p.share.isEmpty();
    if (info)
        flags |= 0x2;
    if (!p.relative.isEmpty())
        flags |= 0x8;
    // The list's order is the order in the file. The strings carry no label of their own, so a
    // reader tells them apart by the flags and this order alone.
    const QList<std::pair<quint32, QString>> strings{
        {0x8, p.relative}, {0x10, p.folder}, {0x20, p.arguments}, {0x40, p.icon}};
    for (const auto& [flag, text] : strings)
        flags |= text.isEmpty() ? 0 : flag;
    // These parts take 4 + 16 + 4 bytes, so the padding below adds 32 zeros up to 0x38.
    QByteArray link =
        u32(0x4C) +
        QByteArray("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16) +
        u32(flags);
    // The cast keeps the bits of a negative index: -101 is stored as 0xFFFFFF9B and reads back as
    // -101.
    link += QByteArray(0x38 - link.size(), '\0') + u32(quint32(p.iconIndex));
    link += QByteArray(0x4C - link.size(), '\0');
    // The leading 6 counts the bytes after it: one item of four, its own size included, and the
    // two zeros that end the list. The part takes eight bytes in all.
    if (p.idList)
        link += u16(6) + QByteArray("\x04\x00\xAA\xBB\x00\x00", 6);
    if (info) {
        const bool unicode = !p.localBaseUnicode.isEmpty();
        // Seven numbers of four bytes make 0x1C; the two offsets of the UTF-16 texts bring it to
        // 0x24.
        const quint32 headerSize = unicode ? 0x24 : 0x1C;
        // Sixteen bytes of numbers and one zero for an empty label make the stated size of 0x11.
        QByteArray volume = u32(0x11) + u32(3) + u32(0) + u32(0x10) + QByteArray(1, '\0');
        QByteArray network;
        // The share's name starts right after five numbers, at 0x14, and the size counts its
        // closing zero as well.
        if (!p.share.isEmpty())
            network = u32(0x14 + p.share.size() + 1) + u32(0) + u32(0x14) + u32(0) + u32(0) +
                      p.share + '\0';
        QByteArray body;
        // Offsets count from the start of the link information, header included, so each is taken
        // just before its text is appended. With the short header the volume lies at 28 and the
        // local base at 28 + 17 = 45.
        const quint32 volumeOffset = headerSize;
        body += volume;
        const quint32 localOffset = headerSize + body.size();
        body += p.localBase + '\0';
        // A zero offset means that there is no such part, even though the body may still hold
        // bytes for an absent local base.
        const quint32 networkOffset = p.share.isEmpty() ? 0 : headerSize + body.size();
        body += network;
        const quint32 suffixOffset = headerSize + body.size();
        body += p.suffix + '\0';
        quint32 localUnicodeOffset = 0;
        quint32 suffixUnicodeOffset = 0;
        // The header was sized for these two texts above, so they are added under the same
        // condition.
        if (unicode) {
            localUnicodeOffset = headerSize + body.size();
            body += utf16z(p.localBaseUnicode);
            suffixUnicodeOffset = headerSize + body.size();
            body += utf16z(QString::fromLatin1(p.suffix));
        }
        // Bit 1 announces a local base path, bit 2 a network share; a reader needs them to know
        // which offsets count.
        const quint32 infoFlags = (p.localBase.isEmpty() ? 0 : 1) | (p.share.isEmpty() ? 0 : 2);
        // The first number is the size of the whole part, which a reader uses to step over it to
        // the strings.
        QByteArray header = u32(headerSize + body.size()) + u32(headerSize) + u32(infoFlags) +
                            u32(p.localBase.isEmpty() ? 0 : volumeOffset) +
                            u32(p.localBase.isEmpty() ? 0 : localOffset) + u32(networkOffset) +
                            u32(suffixOffset);
        if (unicode)
            header += u32(localUnicodeOffset) + u32(suffixUnicodeOffset);
        link += header + body;
    }
    // Each string is its length in UTF-16 units and then the text, without the closing zero, which
    // is why two bytes are chopped: nine letters give the count 9 and 18 bytes.
    for (const auto& [flag, text] : strings) {
        if (!text.isEmpty())
            link += u16(text.size()) + utf16z(text).chopped(2);
    }
    return link;
}

} // namespace

void TestWinePrefix::readsShortcuts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("relative");
    LinkParts local;
    // 表 is 95 5C: the code page is read before the path is taken apart.
    local.localBase = "C:\\\x95\x5C\\foo.exe";
    QTest::newRow("local base path in CP932")
        << shortcut(local) << u"C:\\表\\foo.exe"_s << QString();
    // The ID list moves the link information eight bytes on, so the target reads right only if the
    // list is skipped by its size.
    LinkParts withList = local;
    withList.idList = true;
    withList.relative = u"..\\表\\foo.exe"_s;
    QTest::newRow("after an ID list, with a relative path")
        << shortcut(withList) << u"C:\\表\\foo.exe"_s << u"..\\表\\foo.exe"_s;
    LinkParts unicode;
    // The code page has no place for these letters and holds a question mark; the UTF-16 text must
    // win over it.
    unicode.localBase = "C:\\?\\foo.exe";
    unicode.localBaseUnicode = u"C:\\Ünï\\foo.exe"_s;
    QTest::newRow("UTF-16 texts first") << shortcut(unicode) << u"C:\\Ünï\\foo.exe"_s << QString();
    // The share and the rest of the path are stored apart, and the reader puts the backslash
    // between them.
    LinkParts share;
    share.share = "\\\\server\\share";
    share.suffix = "tools\\run.exe";
    QTest::newRow("network share")
        << shortcut(share) << u"\\\\server\\share\\tools\\run.exe"_s << QString();
    // Without link information the target stays empty; the relative path is handed on and not
    // passed off as a target.
    LinkParts relativeOnly;
    relativeOnly.relative = u"sub\\x.exe"_s;
    QTest::newRow("relative path alone") << shortcut(relativeOnly) << QString() << u"sub\\x.exe"_s;
}

void TestWinePrefix::readsShortcuts() {
    QFETCH(QByteArray, bytes);
    const ShellLink link = wine::readShellLink(bytes);
    QTEST(link.targetPath, "target");
    QTEST(link.relativePath, "relative");
}

// The icon setting comes last of the strings, after the folder and the arguments, which are
// skipped whole.
void TestWinePrefix::readsTheShortcutsOwnIcon() {
    LinkParts parts;
    parts.localBase = "C:\\Tools\\run.exe";
    parts.relative = u"..\\Tools\\run.exe"_s;
    parts.folder = u"C:\\作業"_s;
    parts.arguments = u"/x \"a b\""_s;
    parts.icon = u"C:\\Icons\\tools.dll"_s;
    // A negative index has to come back with its sign.
    parts.iconIndex = -101;
    ShellLink link = wine::readShellLink(shortcut(parts));
    QCOMPARE(link.targetPath, u"C:\\Tools\\run.exe"_s);
    QCOMPARE(link.relativePath, u"..\\Tools\\run.exe"_s);
    QCOMPARE(link.iconLocation, u"C:\\Icons\\tools.dll"_s);
    QCOMPARE(link.iconIndex, -101);
    // The header still holds an index, but with the string gone the location must be empty.
    parts.icon.clear();
    parts.iconIndex = 2;
    link = wine::readShellLink(shortcut(parts));
    QCOMPARE(link.iconLocation, QString());
    // Cut inside the icon's string: a cut file's target is unsure, and nothing of it reads.
    parts.icon = u"C:\\Icons\\tools.dll"_s;
    // Four bytes are the last two letters, so the stated length now runs past the end.
    link = wine::readShellLink(shortcut(parts).chopped(4));
    QCOMPARE(link.targetPath, QString());
    QCOMPARE(link.iconLocation, QString());
}

void TestWinePrefix::readsFolderAndArguments() {
    LinkParts parts;
    parts.localBase = "C:\\foo.exe";
    parts.folder = u"C:\\作業"_s;
    // The arguments come back as one text with their quotes, not split into a list.
    parts.arguments = u"/s \"二 語.txt\""_s;
    const ShellLink link = wine::readShellLink(shortcut(parts));
    QCOMPARE(link.targetPath, u"C:\\foo.exe"_s);
    QCOMPARE(link.workingFolder, parts.folder);
    QCOMPARE(link.arguments, parts.arguments);
}

// Every cut of a good shortcut, and offsets pointing past its end, read as no target at all:
// a cut text would name another file, a share for the program on it, a folder for a document.
void TestWinePrefix::damagedShortcutsReadEmpty() {
    // The two samples differ in layout: one has an ID list and a local path and ends in the
    // relative path, the other has a share and ends in its arguments. Cuts thus fall into each of
    // these parts.
    LinkParts parts;
    parts.localBase = "C:\\Data\\report.doc";
    parts.idList = true;
    parts.relative = u"report.doc"_s;
    LinkParts onShare;
    onShare.share = "\\\\SERVER\\SHARE";
    onShare.suffix = "tools\\run.exe";
    onShare.arguments = u"/quiet"_s;
    for (const QByteArray& whole : {shortcut(parts), shortcut(onShare)}) {
        // Sizes run from no bytes at all to one short of the whole, so the intact file is never
        // among them.
        for (qsizetype size = 0; size < whole.size(); ++size) {
            const ShellLink link = wine::readShellLink(whole.left(size));
            QVERIFY2(link.targetPath.isEmpty(), qPrintable(link.targetPath));
            QVERIFY(link.relativePath.isEmpty());
        }
    }
    QByteArray wild = shortcut(parts);
    // The local base path's offset, far out.
    qToLittleEndian<quint32>(0x7FFFFFF0, wild.data() + 0x4C + 8 + 16);
    QVERIFY(wine::readShellLink(wild).targetPath.isEmpty());
    // Long enough for a header, but its first bytes are not those of a shortcut.
    QVERIFY(wine::readShellLink(QByteArray(200, '\xFF')).targetPath.isEmpty());
}

// Runs the tests with a core application and no display, which is enough for files, links and
// bytes.
QTEST_GUILESS_MAIN(TestWinePrefix)
#include "test_wine_prefix.moc"
