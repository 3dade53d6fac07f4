/*
 * Tests the Shell made by createDesktopShell with real processes, files, pictures and windows.
 * main points the XDG folders, PATH and the test variables into a temporary folder, and
 * initTestCase fills that folder with programs, documents, entries and an icon theme.
 * launchAndRecord starts a file through Shell::open and reads back what the started program wrote
 * about itself; iconOf asks for an icon and runs the event loop until the answer comes. The slots
 * share the folder, one Shell and the process's environment, so a slot that changes PATH or the
 * theme name has to put it back.
 */
#include "desktop/desktop_shell.h"
#include "gio/launch.h"
#include "wine/windows_root.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <csignal>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes what it was started with: $0, the argument count, each argument, the working folder.
const char* const recorder = "#!/bin/sh\n"
                             "{ printf '%s\\n' \"$0\" \"$#\"; for a in \"$@\"; do printf '%s\\n' "
                             "\"$a\"; done; pwd -P; } > \"$TENMADO_RECORD.part\"\n"
                             "mv \"$TENMADO_RECORD.part\" \"$TENMADO_RECORD\"\n";

// Every character a shell would act on, a leading "-" and Japanese. Any shell that saw these
// names would create the file $TENMADO_PWNED.
const QString oddFolderName =
    QStringLiteral("-dir 'single' \"double\" ;touch $TENMADO_PWNED; $(touch $TENMADO_PWNED) "
                   "`touch $TENMADO_PWNED` back\\slash 窓の外");
// Holds no slash, so it can also be given to open as a bare name inside a folder.
const QString oddProgramName = QStringLiteral("-run me 'x' ;$(touch $TENMADO_PWNED) 窓");

// Rewrites an existing file in place. A QVERIFY that fails in here returns from this helper alone:
// the test is marked as failed, but its caller goes on.
void writeFile(const QString& path, const QByteArray& bytes,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
    file.close();
    // Set once the file is written, so that the umask has no say in the mode.
    QVERIFY(file.setPermissions(permissions));
}

// Mode 700: enough for the user who runs the tests to start the file.
const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
// Mode 755, as disks from other systems give every file.
const QFile::Permissions everyoneRuns =
    executable | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// What a shell would do with a document it was given to run.
const QByteArray touchesPwned = "touch \"$TENMADO_PWNED\"\n";

// `path` as a file: URI naming `host`.
QString onHost(const QString& path, const QString& host) {
    QUrl url = QUrl::fromLocalFile(path);
    url.setHost(host);
    return url.toString(QUrl::FullyEncoded);
}

// A path as an Exec key holds it: quoted, with the quoting and key-file escapes.
QByteArray execQuoted(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        // The first layer, for the quotes of Exec: inside them these four characters count only
        // with a backslash before them.
        if (QStringLiteral("\"`$\\").contains(c))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The second layer, for the key file, which takes one backslash of each pair away on reading.
    // It has to come after the first, whose backslashes it must double too: a $ ends as \\$, and a
    // backslash of the path as four.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    // A single % would begin a field code such as %u.
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return '"' + quoted.toUtf8() + '"';
}

// A value as a key file holds it.
QByteArray keyValue(const QString& text) {
    // Outside Exec there are no quotes to escape for, but a key file still reads a backslash as
    // the start of an escape, and oddFolderName holds one.
    return text.toUtf8().replace("\\", "\\\\");
}

// The keys go in as they are given: a caller adds a further one with a newline in front, such as
// "\nIcon=...", and has to escape the values beforehand.
QByteArray entry(const QByteArray& keys) {
    return "[Desktop Entry]\nType=Application\nName=Tenmado test\n" + keys + '\n';
}

// Without a format, QImage::save takes it from the suffix of the file name.
void writePicture(const QString& path, QSize size, QColor color, const char* format = nullptr) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(color);
    QVERIFY2(picture.save(path, format), qPrintable(path));
}

// A flat picture in two colours' room: a 1-bit palette that holds a single colour.
void writeOneColourPalette(const QString& path, QSize size, QColor color) {
    QImage picture(size, QImage::Format_Mono);
    picture.setColorTable({color.rgb()});
    // For a picture with a palette fill takes an index, not a colour: 0 is the one entry the table
    // has.
    picture.fill(0);
    QVERIFY2(picture.save(path, "png"), qPrintable(path));
}

// The recorder prints its folder with pwd -P, so an expected folder has to have its links resolved
// as well. A path that does not exist gives an empty string.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// Looks through /proc for a process whose parent is this one. A zombie keeps its stat file until
// it is waited for, so it is found as a running child is. Folders without a stat file that opens,
// such as those of processes that have just ended, are passed over.
bool hasChildren() {
    const QString me = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name stands in brackets and may hold spaces and brackets itself, so the
        // split begins two characters after the last one. "42 (a b) S 7 ..." gives "S", "7" and so
        // on, and fields[1] is the parent, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == me.toLatin1())
            return true;
    }
    return false;
}

} // namespace

// Runs on a desktop of its own: private XDG folders whose only applications are ours, the
// system's MIME database, and a small icon theme, so no user setting counts and every handler
// is known.
class TestDesktopShell : public QObject {
    Q_OBJECT
public:
    // Takes the folder that main has already put into the environment. With another one the Shell
    // would look for applications where initTestCase has written none.
    explicit TestDesktopShell(const QString& root) : m_root(root) {}

private slots:
    void initTestCase();

    void returnCodes_data();
    void returnCodes();
    void startsExactlyWhatIsNamed_data();
    void startsExactlyWhatIsNamed();
    void documentMarkedExecutableIsNeverRun_data();
    void documentMarkedExecutableIsNeverRun();
    void returnsBeforeTheProgramEnds();
    // Checks the launches of the slots above it, so it has to stay below them: Qt Test runs the
    // slots in the order they are declared.
    void leavesNoChildren();
    void windowsPathsThatCannotOpenSayWhy_data();
    void windowsPathsThatCannotOpenSayWhy();
    void documentOnAWineDriveOpensWithItsHandler();

    void icons_data();
    void icons();
    void pictureKeepsItsProportions();
    void programIconWithoutTheme();
    void iconFollowsItsFile();
    void iconFollowsItsTheme();

    void followPointerSeesWhereThePointerIs();
    void setWindowPosKeepsTheWindow();
    void setWindowPosChangesTheLayerOnX11();

private:
    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    // Everything placed through here has the odd folder name in its path, so even a plain red.png
    // or launch.desktop tests how the special characters are handled.
    QString odd(const QString& name) const { return path(oddFolderName + QLatin1Char('/') + name); }
    QString oddProgram() const { return odd(oddProgramName); }
    // The icon the shell finds for `file`, waited for as the launcher waits for it.
    QPixmap iconOf(const QString& file);
    QString viewer() const { return path(QStringLiteral("bin/tenmado-viewer")); }
    QString compiledProgram() const { return path(QStringLiteral("bin/tenmado-compiled")); }
    QStringList launchAndRecord(const QString& file, const QString& folder);
    void makeWinePrefix();

    QString m_root;
    // One for the whole run, so the icons it remembers last from slot to slot.
    std::unique_ptr<Shell> m_shell = createDesktopShell();
    // Numbers the record files, so that no launch can read what an earlier one wrote.
    int m_launches = 0;
};

// Every file a later slot expects is made here, apart from the Wine prefix and the few files that
// slots write for themselves. Which program ran shows in the first line of its record, since the
// script ones are all the same script.
void TestDesktopShell::initTestCase() {
    writeFile(viewer(), recorder, executable);
    writeFile(path(QStringLiteral("bin/tenmado-on-path")), recorder, executable);
    writeFile(path(QStringLiteral("bin/tenmadotool")), recorder, executable);
    writeFile(oddProgram(), recorder, executable);
    // Only the compiled recorder lists its descriptors. QFile::copy makes no folders: bin is there
    // because the viewer was written into it first.
    QVERIFY(QFile::copy(QStringLiteral(TENMADO_RECORDER), compiledProgram()));
    QVERIFY(QFile::setPermissions(compiledProgram(), executable));
    // Documents by their content, but with a mode that lets everyone run them and no #! line. A
    // shell that was given one to run would leave the file pwned behind.
    for (const char* name : {"notes.txt", "table.csv", "page.html", "script.sh", "no name"})
        writeFile(odd(QString::fromUtf8(name)), touchesPwned, everyoneRuns);
    QVERIFY(QDir().mkpath(path(QStringLiteral("sysdata"))));
    // main names sysdata as the only system data folder. The link lets the MIME database in, while
    // the applications installed on the machine stay out.
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), path(QStringLiteral("sysdata/mime"))));

    // %u hands over one file or address, so a record by the viewer has the count 1. No picture
    // type and no general binary type is listed here, which is why a picture and data.bin have
    // nothing to open them.
    writeFile(path(QStringLiteral("data/applications/tenmado-viewer.desktop")),
              entry("Exec=" + viewer().toUtf8() +
                    " %u\nMimeType=text/plain;inode/directory;x-scheme-handler/tenmado-test;"));
    // Handles no type: it is here to lend its icon to the program its Exec line names.
    writeFile(path(QStringLiteral("data/applications/tenmado-tool.desktop")),
              entry("Exec=" + path(QStringLiteral("bin/tenmadotool")).toUtf8() +
                    "\nIcon=" + path(QStringLiteral("pictures/yellow.png")).toUtf8()));
    writeFile(path(QStringLiteral("config/mimeapps.list")),
              "[Default Applications]\ntext/plain=tenmado-viewer.desktop\n"
              "inode/directory=tenmado-viewer.desktop\n"
              "x-scheme-handler/tenmado-test=tenmado-viewer.desktop\n");

    const QByteArray oddExec = "Exec=" + execQuoted(oddProgram());
    writeFile(odd(QStringLiteral("launch.desktop")), entry(oddExec));
    writeFile(odd(QStringLiteral("own folder.desktop")),
              entry(oddExec + "\nPath=" + path(QStringLiteral("bin")).toUtf8()));
    writeFile(odd(QStringLiteral("missing program.desktop")),
              entry("Exec=/nonexistent/tenmado-nothing"));
    writeFile(odd(QStringLiteral("broken.desktop")), "no group here\n\x01\x02");
    writeFile(odd(QStringLiteral("red.desktop")),
              entry(oddExec + "\nIcon=" + keyValue(odd(QStringLiteral("red.png")))));
    writeFile(odd(QStringLiteral("green.desktop")), entry(oddExec + "\nIcon=tenmado-green"));
    // The theme's icon is named without an extension, so the .png has to be dropped for this entry
    // to find it.
    writeFile(odd(QStringLiteral("green-ext.desktop")),
              entry(oddExec + "\nIcon=tenmado-green.png"));
    writeFile(odd(QStringLiteral("notes 'a' 100% $(touch $TENMADO_PWNED).txt")), "just words\n");
    // The length is given because the first byte is null: taken as a C string, the data would end
    // there and the file would be empty.
    writeFile(odd(QStringLiteral("data.bin")), QByteArray("\x00\x01\x02\xff\xfe", 5));
    // Nobody ever writes to this FIFO. A Shell that opened it for reading in the ordinary blocking
    // way would hang, and the rows that name it with it.
    QVERIFY(mkfifo(QFile::encodeName(odd(QStringLiteral("fifo"))).constData(), 0600) == 0);

    writePicture(odd(QStringLiteral("red.png")), {32, 32}, Qt::red);
    writePicture(odd(QStringLiteral("wide.png")), {32, 8}, Qt::red);
    writePicture(odd(QStringLiteral("blue.ico")), {32, 32}, Qt::blue, "ico");
    // Icons are 16 pixels wide here, so this picture has to be scaled down, while the next one
    // already has the size.
    writeOneColourPalette(odd(QStringLiteral("flat blue.png")), {48, 48}, Qt::blue);
    writeOneColourPalette(odd(QStringLiteral("small flat blue.png")), {16, 16}, Qt::blue);
    writePicture(odd(QStringLiteral("red.jpg")), {40, 40}, Qt::red, "jpeg");
    writePicture(odd(QStringLiteral("executable red.png")), {20, 20}, Qt::red);
    QVERIFY(QFile::setPermissions(odd(QStringLiteral("executable red.png")), executable));
    writeFile(odd(QStringLiteral("green.svg")),
              "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
              "<rect width='64' height='64' fill='#00ff00'/></svg>");
    writePicture(path(QStringLiteral("pictures/yellow.png")), {16, 16}, Qt::yellow);

    writeFile(path(QStringLiteral("icons/tenmado-test/index.theme")),
              "[Icon Theme]\nName=tenmado-test\nDirectories=16x16/apps,16x16/mimetypes\n\n"
              "[16x16/apps]\nSize=16\nType=Fixed\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n");
    writePicture(path(QStringLiteral("icons/tenmado-test/16x16/apps/tenmado-green.png")), {16, 16},
                 Qt::green);
    // The general icon for a program. No other picture here is magenta, so a magenta answer shows
    // that this one was used.
    writePicture(
        path(QStringLiteral("icons/tenmado-test/16x16/mimetypes/application-x-executable.png")),
        {16, 16}, Qt::magenta);
    // Replaces the search path instead of adding to it, so that the machine's own themes are not
    // searched there.
    QIcon::setThemeSearchPaths({path(QStringLiteral("icons"))});
    QIcon::setThemeName(QStringLiteral("tenmado-test"));
}

// The record the started program wrote: $0, the argument count, the arguments, its folder.
QStringList TestDesktopShell::launchAndRecord(const QString& file, const QString& folder) {
    const QString record = path(QStringLiteral("records/%1").arg(++m_launches));
    QDir().mkpath(QFileInfo(record).absolutePath());
    // The started program learns from its environment where to write, so this has to be set before
    // open.
    qputenv("TENMADO_RECORD", QFile::encodeName(record));
    const Opened opened = m_shell->open(file, folder);
    // A failure comes back as a list of one line. The caller's comparison with the expected record
    // then fails and prints the reason.
    if (opened != Opened::started)
        return {QStringLiteral("open returned %1").arg(int(opened))};
    QFile in(record);
    // The recorders write to a .part file and rename it when done, so as soon as the record exists
    // it is complete.
    if (!QTest::qWaitFor([&] { return in.exists(); }, 5000) || !in.open(QIODevice::ReadOnly))
        return {QStringLiteral("nothing recorded")};
    // Drops the empty piece after the last newline. An empty argument would be dropped too, and
    // would show only in the count.
    return QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every row is a refusal: none of them expects Opened::started.
void TestDesktopShell::returnCodes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("result");
    const QString root = QStringLiteral("/");
    const int notFound = int(Opened::notFound);
    const int noApplication = int(Opened::noApplication);
    const int otherHost = int(Opened::otherHost);
    QTest::newRow("empty") << QString() << root << notFound;
    QTest::newRow("missing path") << path(QStringLiteral("nothing")) << root << notFound;
    QTest::newRow("missing name") << QStringLiteral("tenmado-nothing") << root << notFound;
    QTest::newRow("file: URI of a missing file")
        << QStringLiteral("file:///nonexistent/tenmado") << root << notFound;
    // An address is no file: the user is told so.
    QTest::newRow("address nothing opens")
        << QStringLiteral("nosuchscheme-tenmado://x") << root << int(Opened::noAddressApplication);
    QTest::newRow("document nothing opens")
        << odd(QStringLiteral("data.bin")) << root << noApplication;
    // Opened like any picture, never run: there is no picture viewer here.
    QTest::newRow("executable picture")
        << odd(QStringLiteral("executable red.png")) << root << noApplication;
    QTest::newRow("FIFO") << odd(QStringLiteral("fifo")) << root << noApplication;
    // This entry can be read and only its program is not there, so the answer is notFound. The
    // next one cannot be read as an entry at all and gives couldNotStart.
    QTest::newRow("entry whose program is missing")
        << odd(QStringLiteral("missing program.desktop")) << root << notFound;
    QTest::newRow("unreadable entry")
        << odd(QStringLiteral("broken.desktop")) << root << int(Opened::couldNotStart);
    // The program itself exists, so the folder is the only thing that can be refused.
    QTest::newRow("missing working folder")
        << oddProgram() << path(QStringLiteral("no folder")) << int(Opened::folderNotFound);
    // The same path here is another file, which must not start in its place.
    QTest::newRow("file: URI on another computer")
        << onHost(oddProgram(), QStringLiteral("otherhost")) << root << otherHost;
    // QUrl writes the scheme in small letters, so the capitals are put in afterwards, over the
    // first four characters.
    QTest::newRow("file: URI on another computer, spelt in capitals")
        << onHost(oddProgram(), QStringLiteral("OtherHost")).replace(0, 4, QStringLiteral("FILE"))
        << root << otherHost;
}

void TestDesktopShell::returnCodes() {
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(int, result);
    QCOMPARE(int(m_shell->open(file, folder)), result);
}

// The record column holds the lines the started program writes. A program alone gives itself, "0"
// and the folder; a document gives the viewer, "1", the document and the folder.
void TestDesktopShell::startsExactlyWhatIsNamed_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("record");
    const QString root = QStringLiteral("/");
    // Quotes, a % and $(...) all mean something in an Exec line or to a shell. Put in the place of
    // %u, the name must still reach the viewer unchanged.
    const QString notes = odd(QStringLiteral("notes 'a' 100% $(touch $TENMADO_PWNED).txt"));
    const QString address = QStringLiteral("tenmado-test://x/a b;$(touch $TENMADO_PWNED)");

    QTest::newRow("program") << oddProgram() << root << QStringList{oddProgram(), "0", root};
    // It is given standard input, output and error, and none of our other descriptors.
    QTest::newRow("compiled program")
        << compiledProgram() << root
        << QStringList{compiledProgram(), "0", root, "descriptors: 0 1 2"};
    // Given as a bare name, the program is still started by its full path, which its $0 shows.
    QTest::newRow("program named inside the folder")
        << oddProgramName << path(oddFolderName)
        << QStringList{oddProgram(), "0", canonical(path(oddFolderName))};
    QTest::newRow("program on PATH") << QStringLiteral("tenmado-on-path") << root
                                     << QStringList{path("bin/tenmado-on-path"), "0", root};
    QTest::newRow("desktop entry")
        << odd(QStringLiteral("launch.desktop")) << root << QStringList{oddProgram(), "0", root};
    // The entry's own Path goes before the folder given to open: bin is expected here, not the
    // root.
    QTest::newRow("desktop entry with its own folder")
        << odd(QStringLiteral("own folder.desktop")) << root
        << QStringList{oddProgram(), "0", canonical(path("bin"))};
    QTest::newRow("document") << notes << root << QStringList{viewer(), "1", notes, root};
    QTest::newRow("document as file: URI")
        << QUrl::fromLocalFile(notes).toString(QUrl::FullyEncoded) << root
        << QStringList{viewer(), "1", notes, root};
    QTest::newRow("document as file: URI naming this computer")
        << onHost(notes, QStringLiteral("localhost")) << root
        << QStringList{viewer(), "1", notes, root};
    QTest::newRow("folder") << path(oddFolderName) << root
                            << QStringList{viewer(), "1", path(oddFolderName), root};
    QTest::newRow("address") << address << root << QStringList{viewer(), "1", address, root};
}

void TestDesktopShell::startsExactlyWhatIsNamed() {
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QStringList, record);
    // One of ours that an exec would not close by itself.
    const int ours = open("/dev/null", O_RDONLY);
    // As 0, 1 or 2 it would be one of the descriptors a program is meant to have, and the list "0
    // 1 2" would prove nothing.
    QVERIFY(ours > 2);
    // A guard, because a QCOMPARE that fails returns from the slot at once.
    const auto closeOurs = qScopeGuard([ours] { close(ours); });
    QCOMPARE(launchAndRecord(file, folder), record);
    // Nothing removes this file again: once a shell has made it, the later checks for it fail as
    // well.
    QVERIFY2(!QFile::exists(path(QStringLiteral("pwned"))), "a shell saw the name");
}

void TestDesktopShell::documentMarkedExecutableIsNeverRun_data() {
    QTest::addColumn<QString>("name");
    // All kinds of text, which the viewer here opens.
    QTest::newRow("text") << QStringLiteral("notes.txt");
    QTest::newRow("table") << QStringLiteral("table.csv");
    QTest::newRow("page") << QStringLiteral("page.html");
    QTest::newRow("shell commands without #!") << QStringLiteral("script.sh");
    QTest::newRow("no extension") << QStringLiteral("no name");
}

// Mode 755 and words a shell would run: the file opens in its handler and never runs.
void TestDesktopShell::documentMarkedExecutableIsNeverRun() {
    QFETCH(QString, name);
    const QString root = QStringLiteral("/");
    // The parentheses around the list keep the macro from taking its commas for those between
    // arguments.
    QCOMPARE(launchAndRecord(odd(name), root), (QStringList{viewer(), "1", odd(name), root}));
    QVERIFY2(!QFile::exists(path(QStringLiteral("pwned"))), "a shell ran the document");
}

// The program is still running when open has returned: nothing waited for it.
void TestDesktopShell::returnsBeforeTheProgramEnds() {
    const QString sleeper = path(QStringLiteral("bin/sleeper"));
    // $$ is the pid of the shell, and exec lets sleep keep it, so the pid in the record is that of
    // the process still running. It sleeps for 60 seconds, far longer than the 5 the test waits
    // for the record.
    writeFile(sleeper, "#!/bin/sh\necho $$ > \"$TENMADO_RECORD\"\nexec sleep 60\n", executable);
    const QString record = path(QStringLiteral("records/sleeper"));
    QVERIFY(QDir().mkpath(QFileInfo(record).absolutePath()));
    qputenv("TENMADO_RECORD", QFile::encodeName(record));
    QCOMPARE(m_shell->open(sleeper, QStringLiteral("/")), Opened::started);
    QFile in(record);
    // This script writes straight to the record, without a .part file. The shell creates the file
    // before echo fills it, so the size has to be looked at too.
    QTRY_VERIFY_WITH_TIMEOUT(in.exists() && in.size() > 0, 5000);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const pid_t pid = in.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    // Signal 0 is not delivered; kill only tells whether the process is there. If a check fails
    // before the SIGTERM below, the sleeper ends by itself when its time is up.
    QCOMPARE(kill(pid, 0), 0);
    kill(pid, SIGTERM);
}

// The programs started above are the children of nobody here, neither running nor zombies.
void TestDesktopShell::leavesNoChildren() {
    // The sleeper, ended by a signal just before, would still be found as a zombie if it were a
    // child that nobody had waited for.
    QVERIFY(!hasChildren());
}

// A prefix as Wine lays it out, with only drive C:, and a PATH on which no Wine is found.
void TestDesktopShell::makeWinePrefix() {
    // Called again for each row, so every step bears repeating: mkpath accepts folders that exist,
    // writeFile writes over, and the results of the links, which fail from the second time on, are
    // not looked at. PATH is left changed; the caller has to keep the old one and put it back.
    const QString prefix = path(QStringLiteral("wine prefix"));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/dosdevices")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/drive_c/Tools")));
    // Wine finds a drive through a link in dosdevices named after its letter. As c: is the only
    // one here, Q: is an unmapped drive.
    QFile::link(QStringLiteral("../drive_c"), prefix + QStringLiteral("/dosdevices/c:"));
    writeFile(prefix + QStringLiteral("/drive_c/Tools/foo.exe"), "MZ not much of a program",
              executable);
    writeFile(prefix + QStringLiteral("/drive_c/文書/予定.txt"), "plain words\n");
    writeFile(prefix + QStringLiteral("/outside/tool.txt"), "beside the drive\n");
    writeFile(prefix + QStringLiteral("/drive_c/Tools/desk.cpl"), "MZ not much of a library");
    writeFile(prefix + QStringLiteral("/drive_c/windows/system32/notepad.exe"), "MZ", executable);
    writeFile(prefix + QStringLiteral("/drive_c/windows/clock.exe"), "MZ", executable);
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
    const QString bin = path(QStringLiteral("bin without wine"));
    QVERIFY(QDir().mkpath(bin));
    // The recorder script ends with mv, so the viewer could not finish its record without it. The
    // printf and pwd it also uses are built into the usual shells.
    QFile::link(QStringLiteral("/bin/mv"), bin + QStringLiteral("/mv"));
    qputenv("PATH", QFile::encodeName(bin));
}

void TestDesktopShell::windowsPathsThatCannotOpenSayWhy_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("failure");
    // The drive or share the launcher names for the path.
    QTest::addColumn<QString>("root");
    // Only the name is needed for the rows. The prefix itself is made by the test, each time it
    // runs.
    const QString prefix = path(QStringLiteral("wine prefix"));
    // Finds drive_c/Tools/foo.exe although the drive, the folder and the file are all written in
    // another case. The drive is named back with a capital letter.
    QTest::newRow("Windows program without Wine")
        << QStringLiteral("c:\\TOOLS\\Foo.exe") << int(Opened::windowsProgramWithoutWine)
        << QStringLiteral("C:");
    // A Linux path names no drive, so there is none to report.
    QTest::newRow("Windows program by its Linux path, without Wine")
        << prefix + QStringLiteral("/drive_c/Tools/foo.exe")
        << int(Opened::windowsProgramWithoutWine) << QString();
    // Without Wine, which would make a prefix, the box names what maps a letter instead.
    QTest::newRow("unmapped letter, without Wine")
        << QStringLiteral("Q:\\memo.txt") << int(Opened::unmappedDriveWithoutWine)
        << QStringLiteral("Q:");
    // Found where Windows finds a program named alone, so Wine is wanted.
    QTest::newRow("program named alone")
        << QStringLiteral("notepad.exe") << int(Opened::windowsProgramWithoutWine) << QString();
    // Stands for windows/clock.exe in the prefix: the case does not count, and the extension is
    // supplied.
    QTest::newRow("program named alone, without extension")
        << QStringLiteral("CLOCK") << int(Opened::windowsProgramWithoutWine) << QString();
    QTest::newRow("program named alone, not there")
        << QStringLiteral("nothere.exe") << int(Opened::notFound) << QString();
    // The prefix holds no TOOL.HLP. The row expects to hear of the missing Wine all the same, not
    // of the missing file.
    QTest::newRow("help file without Wine")
        << QStringLiteral("C:\\Tools\\TOOL.HLP") << int(Opened::windowsFileWithoutWine)
        << QStringLiteral("C:");
    QTest::newRow("control panel item by its Linux path, without Wine")
        << prefix + QStringLiteral("/drive_c/Tools/desk.cpl") << int(Opened::windowsFileWithoutWine)
        << QString();
    // The root of a share is its server and its share name together, here the first two parts of
    // the path.
    QTest::newRow("unmapped share")
        << QStringLiteral("\\\\srv\\docs\\memo.txt") << int(Opened::unmappedShare)
        << QStringLiteral("\\\\srv\\docs");
    // Drive C: is mapped, so only the file can be what is missing.
    QTest::newRow("missing on a mapped drive")
        << QStringLiteral("C:\\Tools\\none.txt") << int(Opened::notFound) << QStringLiteral("C:");
    // The prefix holds outside/tool.txt beside drive_c.
    QTest::newRow("verbatim climb out of the drive")
        << QStringLiteral("\\\\?\\C:\\..\\outside\\tool.txt") << int(Opened::leavesWindowsDrive)
        << QStringLiteral("C:");
    // Both the server and the share are called "..", so a path put together from the two would
    // climb.
    QTest::newRow("server and share named up")
        << QStringLiteral("\\\\..\\..\\outside\\tool.txt") << int(Opened::leavesWindowsDrive)
        << QStringLiteral("\\\\..\\..");
    // The escape ends before the n, which is no hexadecimal digit: the name is one control
    // character followed by none.txt.
    QTest::newRow("control character") << QStringLiteral("C:\\Tools\\\x0Bnone.txt")
                                       << int(Opened::invalidWindowsPath) << QStringLiteral("C:");
}

// Nothing starts, and the reason names what the user can change.
void TestDesktopShell::windowsPathsThatCannotOpenSayWhy() {
    QFETCH(QString, file);
    QFETCH(int, failure);
    const QByteArray path = qgetenv("PATH");
    makeWinePrefix();
    const Opened opened = m_shell->open(file, QStringLiteral("/"));
    // Put back before the first check, since a check that fails returns at once and would leave
    // the slots after it with the PATH of the prefix.
    qputenv("PATH", path);
    QCOMPARE(int(opened), failure);
    // QTEST takes the expected value from the row's root column by itself, which is why that
    // column is not fetched above.
    QTEST(wine::windowsRoot(file), "root");
}

// Through the prefix's drive C:, its names in another case and with a trailing dot.
void TestDesktopShell::documentOnAWineDriveOpensWithItsHandler() {
    const QByteArray path = qgetenv("PATH");
    makeWinePrefix();
    const QStringList record = launchAndRecord(QStringLiteral("C:\\文書\\予定.TXT."), "/");
    qputenv("PATH", path);
    // The local variable path hides the method of that name, hence this->.
    const QString document =
        canonical(this->path(QStringLiteral("wine prefix/drive_c/文書/予定.txt")));
    // Checked before the list is indexed: a launch that failed gives back a single line.
    QCOMPARE(record.size(), 4);
    // GIO hands the handler a path or a file: address as it sees fit.
    const QUrl given(record[2]);
    // A plain path read as a QUrl has no scheme and so is no local file; it is then compared just
    // as it was recorded.
    QCOMPARE(given.isLocalFile() ? given.toLocalFile() : record[2], document);
    QCOMPARE(record[0], viewer());
}

QPixmap TestDesktopShell::iconOf(const QString& file) {
    // Shared with the answer, which an asking that gave up would still receive.
    const auto found = std::make_shared<std::optional<QPixmap>>();
    m_shell->lookUpFileIcons({file},
                             [found](const QString&, const QPixmap& icon) { *found = icon; });
    // Nothing is asked for an empty entry.
    if (!file.isEmpty() && !QTest::qWaitFor([&] { return found->has_value(); }, 20000))
        qWarning("no icon came for %s", qPrintable(file));
    // A null pixmap means that the file has no icon, but also that no answer came within 20
    // seconds. Only the warning tells the two apart.
    return found->value_or(QPixmap());
}

void TestDesktopShell::icons_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QColor>("color"); // invalid: no icon
    const QColor none;
    QTest::newRow("entry naming a picture")
        << odd(QStringLiteral("red.desktop")) << QColor(Qt::red);
    QTest::newRow("entry naming a theme icon")
        << odd(QStringLiteral("green.desktop")) << QColor(Qt::green);
    QTest::newRow("entry naming a theme icon with an extension")
        << odd(QStringLiteral("green-ext.desktop")) << QColor(Qt::green);
    // The program this entry starts gets the magenta icon when it is asked about itself, but the
    // entry does not borrow it.
    QTest::newRow("entry without icon") << odd(QStringLiteral("launch.desktop")) << none;
    QTest::newRow("PNG") << odd(QStringLiteral("red.png")) << QColor(Qt::red);
    QTest::newRow("ICO") << odd(QStringLiteral("blue.ico")) << QColor(Qt::blue);
    QTest::newRow("one-colour palette PNG")
        << odd(QStringLiteral("flat blue.png")) << QColor(Qt::blue);
    QTest::newRow("one-colour palette PNG at 16")
        << odd(QStringLiteral("small flat blue.png")) << QColor(Qt::blue);
    QTest::newRow("JPEG") << odd(QStringLiteral("red.jpg")) << QColor(Qt::red);
    QTest::newRow("SVG") << odd(QStringLiteral("green.svg")) << QColor(Qt::green);
    QTest::newRow("executable picture")
        << odd(QStringLiteral("executable red.png")) << QColor(Qt::red);
    // The file is the same script as the odd program, which gets magenta. Yellow can come only
    // from the installed entry whose Exec names this path.
    QTest::newRow("program with an installed entry")
        << path(QStringLiteral("bin/tenmadotool")) << QColor(Qt::yellow);
    QTest::newRow("program on PATH with an installed entry")
        << QStringLiteral("tenmadotool") << QColor(Qt::yellow);
    QTest::newRow("program without entry") << oddProgram() << QColor(Qt::magenta);
    QTest::newRow("document") << odd(QStringLiteral("notes 'a' 100% $(touch $TENMADO_PWNED).txt"))
                              << none;
    QTest::newRow("binary document") << odd(QStringLiteral("data.bin")) << none;
    QTest::newRow("folder") << path(oddFolderName) << none;
    QTest::newRow("FIFO") << odd(QStringLiteral("fifo")) << none;
    // Its end looks like the name of a picture, but an address is not looked up as a file.
    QTest::newRow("address") << QStringLiteral("http://example.com/red.png") << none;
    // The file it names, as when it is opened.
    QTest::newRow("file: URI") << QUrl::fromLocalFile(odd(QStringLiteral("red.png"))).toString()
                               << QColor(Qt::red);
    QTest::newRow("file: URI on another computer")
        << onHost(odd(QStringLiteral("red.png")), QStringLiteral("otherhost")) << none;
    // Mode 755 alone does not make it a program: it must not get the magenta icon.
    QTest::newRow("document marked executable") << odd(QStringLiteral("notes.txt")) << none;
    QTest::newRow("missing") << path(QStringLiteral("nothing.png")) << none;
    QTest::newRow("empty") << QString() << none;
}

void TestDesktopShell::icons() {
    QFETCH(QString, file);
    QFETCH(QColor, color);
    const QPixmap icon = iconOf(file);
    QCOMPARE(icon.isNull(), !color.isValid());
    if (icon.isNull())
        return;
    // The size without the screen's scale. The loops below go by the image's own pixels, of which
    // a scaled screen may have more.
    QCOMPARE(icon.deviceIndependentSize(), QSizeF(16, 16));
    // Every pixel, so that a picture drawn as a pattern of other colours shows; JPEG may be a
    // step off.
    const QImage image = icon.toImage();
    // Allows each colour a difference of up to 3, so 252 passes for 255 and 251 does not. The
    // alpha has to be equal, so a see-through edge fails.
    const auto near = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) < 4 && qAbs(a.green() - b.green()) < 4 &&
               qAbs(a.blue() - b.blue()) < 4 && a.alpha() == b.alpha();
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor found = image.pixelColor(x, y);
            if (!near(found, color))
                QFAIL(qPrintable(
                    QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(found.name())));
        }
    }
}

void TestDesktopShell::pictureKeepsItsProportions() {
    // The picture is 32 by 8. Scaled to a width of 16 it is 4 high and, centred, covers rows 6 to
    // 9 of 16. So row 8 has to be red, while rows 1 and 14 stay transparent.
    const QImage icon = iconOf(odd(QStringLiteral("wide.png"))).toImage();
    QCOMPARE(icon.size(), QSize(16, 16));
    QCOMPARE(icon.pixelColor(8, 8), QColor(Qt::red));
    QCOMPARE(icon.pixelColor(8, 1).alpha(), 0);
    QCOMPARE(icon.pixelColor(8, 14).alpha(), 0);
}

// A bare machine without an icon theme still shows a program as something.
void TestDesktopShell::programIconWithoutTheme() {
    QIcon::setThemeName(QString());
    const QPixmap icon = iconOf(oddProgram());
    // The name is put back before the checks, for a failing one would leave the slots that follow
    // without their theme.
    QIcon::setThemeName(QStringLiteral("tenmado-test"));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.deviceIndependentSize(), QSizeF(16, 16));
}

// Icons are kept between showings, but never past a change of the file they come from.
void TestDesktopShell::iconFollowsItsFile() {
    const QString file = path(QStringLiteral("pictures/changing.png"));
    const QString entryFile = path(QStringLiteral("pictures/changing.desktop"));
    writePicture(file, {24, 24}, Qt::red);
    writeFile(entryFile, entry("Exec=true\nIcon=" + file.toUtf8()));
    const QPixmap first = iconOf(file);
    QCOMPARE(first.toImage().pixelColor(8, 8), QColor(Qt::red));
    // An equal cacheKey means that the very same pixmap was given again, not one drawn anew that
    // looks alike.
    QCOMPARE(iconOf(file).cacheKey(), first.cacheKey());
    const QPixmap fromEntry = iconOf(entryFile);
    QCOMPARE(fromEntry.toImage().pixelColor(8, 8), QColor(Qt::red));

    // Same size, same second: only the file's identity or its finer time tells it changed.
    // What was last given stays given, without a look at the file, until the file is looked at.
    writePicture(file, {24, 24}, Qt::blue);
    QCOMPARE(m_shell->lastFileIcon(file)->cacheKey(), first.cacheKey());
    QCOMPARE(iconOf(file).toImage().pixelColor(8, 8), QColor(Qt::blue));
    QCOMPARE(m_shell->lastFileIcon(file)->toImage().pixelColor(8, 8), QColor(Qt::blue));
    // For a file nobody has asked about there is no last icon at all, which is a different answer
    // from a null pixmap.
    QVERIFY(!m_shell->lastFileIcon(path(QStringLiteral("pictures/never-shown.png"))));
    writeFile(entryFile, entry("Exec=true\nIcon=" + keyValue(odd(QStringLiteral("red.png")))));
    QCOMPARE(iconOf(entryFile).toImage().pixelColor(8, 8), QColor(Qt::red));

    // Goes both ways: the icon kept for the file must not outlast it, and the answer that there is
    // none must not outlast the file's return.
    QVERIFY(QFile::remove(file));
    QVERIFY(iconOf(file).isNull());
    writePicture(file, {24, 24}, Qt::green);
    QCOMPARE(iconOf(file).toImage().pixelColor(8, 8), QColor(Qt::green));
}

// Icons outlive the process in the user's cache, but never a theme changed or updated in place.
void TestDesktopShell::iconFollowsItsTheme() {
    const QString entryFile = odd(QStringLiteral("green.desktop"));
    const QString picture = path(QStringLiteral("icons/tenmado-test/16x16/apps/tenmado-green.png"));
    const auto centre = [&] { return iconOf(entryFile).toImage().pixelColor(8, 8); };
    QCOMPARE(centre(), QColor(Qt::green));
    const QString cache = path(QStringLiteral("cache/tenmado/icons"));
    // The folder may appear only after the icon has been given, so it is waited for. The theme
    // changes below are then made with a cache on disk.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(cache), 5000);

    writeFile(path(QStringLiteral("icons/tenmado-other/index.theme")),
              "[Icon Theme]\nName=tenmado-other\nDirectories=16x16/apps\n\n"
              "[16x16/apps]\nSize=16\nType=Fixed\n");
    writePicture(path(QStringLiteral("icons/tenmado-other/16x16/apps/tenmado-green.png")), {16, 16},
                 Qt::cyan);
    // Both themes have an icon called tenmado-green, and the entry stays as it is. An icon kept by
    // its entry alone would still be green here, and would still be cyan after the change back.
    QIcon::setThemeName(QStringLiteral("tenmado-other"));
    QCOMPARE(centre(), QColor(Qt::cyan));
    QIcon::setThemeName(QStringLiteral("tenmado-test"));
    QCOMPARE(centre(), QColor(Qt::green));

    // An update replaces the theme's files and so changes its folder.
    const QString updated = path(QStringLiteral("icons/tenmado-test/16x16/apps/new.png"));
    writePicture(updated, {16, 16}, Qt::darkYellow);
    // QFile::rename does not replace a file that exists, so the old picture has to go first.
    QVERIFY(QFile::remove(picture));
    QVERIFY(QFile::rename(updated, picture));
    // Replacing the picture changes only the time of the apps folder it lies in. Making a folder
    // here changes that of the theme's top folder as well.
    QDir(path(QStringLiteral("icons/tenmado-test"))).mkdir(QStringLiteral("updated"));
    QCoreApplication::processEvents(); // the next showing, in the event loop's next pass
    QCOMPARE(centre(), QColor(Qt::darkYellow));
}

void TestDesktopShell::followPointerSeesWhereThePointerIs() {
    QCursor::setPos(12, 34);
    QTimer pace;
    pace.setInterval(20);
    QList<QPoint> seen;
    m_shell->followPointer(pace, [&seen](QPoint at) { seen << at; });
    // Exactly one report, of the place set above. The macro runs the event loop meanwhile, without
    // which the timer could not fire.
    QTRY_COMPARE(seen, QList<QPoint>{QPoint(12, 34)});
    // Found still at the next beat, the pointer is listened to: nothing more is looked at.
    QTest::qWait(200);
    QCOMPARE(seen.size(), 1);
    // The Shell stops the timer it was given once the pointer has been found still.
    QVERIFY(!pace.isActive());
    // An empty callback ends the following, so the move below must go unreported. It is needed
    // beyond that check: the first callback holds the local list by reference and must not be
    // called once the slot has returned.
    m_shell->followPointer(pace, nullptr);
    QCursor::setPos(56, 78);
    QTest::qWait(100);
    QCOMPARE(seen.size(), 1);
}

void TestDesktopShell::setWindowPosKeepsTheWindow() {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 200, 21);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const WId id = window.winId();
    for (const bool topmost : {true, false}) {
        // Place and width differ between the two turns, so each call has a geometry to change as
        // well as a layer.
        const QRect geometry(0, topmost ? 30 : 40, topmost ? 300 : 320, 21);
        m_shell->setWindowPos(&window, topmost, geometry);
        QCOMPARE(window.geometry(), geometry);
        // Changing the layer through QWidget::setWindowFlags would hide the widget and could give
        // it a new native window. The id and the visibility show that neither has happened.
        QCOMPARE(window.winId(), id);
        QVERIFY(window.isVisible());
    }
}

namespace {

// The 0 tells the server to make the atom if it does not have it yet, so XCB_ATOM_NONE comes back
// only when the request itself fails. xcb allocates the reply, and the caller has to free it.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Qt's own connection, which must not be closed here. On a platform other than xcb there is no
// such interface and the pointer would be null, so the platform has to be checked before this is
// called.
xcb_connection_t* x11() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

bool hasWindowManager() {
    xcb_connection_t* connection = x11();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, internAtom(connection, "_NET_SUPPORTING_WM_CHECK"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    // A window manager that follows the EWMH standard keeps the id of one window in this property.
    // That is 32 bits, so 4 bytes; without the property the reply has the length 0.
    const bool found = reply && xcb_get_property_value_length(reply) == 4;
    free(reply);
    return found;
}

// Reads the state the server holds at this moment. The window manager changes it in its own time,
// so the callers ask repeatedly, through QTRY_VERIFY.
bool isAbove(const QWidget& window) {
    xcb_connection_t* connection = x11();
    auto* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, xcb_window_t(window.winId()),
                         internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    bool above = false;
    // A window without the property is answered with format 0, which counts as not above.
    if (reply && reply->format == 32) {
        const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const xcb_atom_t wanted = internAtom(connection, "_NET_WM_STATE_ABOVE");
        // The length is in bytes and an atom takes 4 of them: two states give 8, and so two turns.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            above = above || states[i] == wanted;
    }
    free(reply);
    return above;
}

} // namespace

// Needs a real X server with a window manager; test_desktop_services.py gives it one.
void TestDesktopShell::setWindowPosChangesTheLayerOnX11() {
    // The platform is compared first, since hasWindowManager needs an X11 connection to ask.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !hasWindowManager())
        QSKIP("needs an X server with a window manager");
    QWidget early(nullptr, Qt::FramelessWindowHint);
    // Asked for before the window has ever been shown: the layer has to hold once it appears.
    m_shell->setWindowPos(&early, true, QRect(0, 0, 100, 21));
    early.show();
    QTRY_VERIFY(isAbove(early));

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const WId id = window.winId();
    m_shell->setWindowPos(&window, true, QRect(0, 50, 300, 21));
    QTRY_VERIFY(isAbove(window));
    // The same geometry as before, so the layer is the only thing this call has to change.
    m_shell->setWindowPos(&window, false, QRect(0, 50, 300, 21));
    QTRY_VERIFY(!isAbove(window));
    QCOMPARE(window.winId(), id);
    QVERIFY(window.isVisible());
}

int main(int argc, char** argv) {
    // Declared first and so destroyed last: the folder is removed only after the test, its Shell
    // and the application are gone.
    QTemporaryDir root;
    const QByteArray base = QFile::encodeName(root.path());
    // Before anything reads them: GLib takes these folders once per process.
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_DATA_DIRS", base + "/sysdata");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    // This folder is never made, so the system's own choice of handlers does not count.
    qputenv("XDG_CONFIG_DIRS", base + "/sysconfig");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    // Ours comes first, but the rest has to stay: the scripts find mv and sleep there.
    qputenv("PATH", base + "/bin:" + qgetenv("PATH"));
    qputenv("TENMADO_PWNED", base + "/pwned");
    QApplication app(argc, argv);
    // Has to come after the application and the environment, because its member m_shell calls
    // createDesktopShell as soon as the object is made.
    TestDesktopShell test(root.path());
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_shell.moc"
