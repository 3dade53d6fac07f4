/*
 * Checks the command that turns starting at login on and off, down to the bytes of the desktop
 * entry it writes. The tests call autostartCommand() and look at its exit code and at the file on
 * disk, or call autostartEntry() and autostartFolder() directly for the text, the folder and the
 * reason for a refusal. HOME and XDG_CONFIG_HOME decide where the entry goes, so init() points
 * both into one temporary folder before each test function and data row. That folder is shared by
 * all of them, so a test has to remove whatever would mislead a later row.
 */
#include "app/autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAutostart : public QObject {
    Q_OBJECT
private slots:
    void init();
    void onWritesTheEntryAndOffHidesIt();
    void execNamesThePathWhateverItHolds_data();
    void execNamesThePathWhateverItHolds();
    void aPathNoEntryCanHoldIsRefused_data();
    void aPathNoEntryCanHoldIsRefused();
    void folder_data();
    void folder();
    void withoutAFolderNothingIsWritten();
    void aLinkIsReplacedNeverWrittenThrough_data();
    void aLinkIsReplacedNeverWrittenThrough();
    void notUnderstood_data();
    void notUnderstood();

private:
    // A failed check in here returns only from this helper: the test is marked as failed, but its
    // caller runs on.
    void valid(const QByteArray& text, const QString& path);
    QTemporaryDir m_dir;
    // Follows from the XDG_CONFIG_HOME that init() sets; a test that changes the variable has to
    // spell out its own path.
    QString entry() const { return m_dir.filePath(u"config/autostart/tenmado.desktop"_s); }
};

// Also undoes what the test before did to the environment, since folder() and
// withoutAFolderNothingIsWritten() leave variables unset or relative.
void TestAutostart::init() {
    QVERIFY(m_dir.isValid());
    qputenv("HOME", QFile::encodeName(m_dir.filePath(u"home"_s)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
    // Removes a link itself, not what it points to, so a link left by an earlier row goes too. The
    // result is not checked because there is often no entry yet.
    QFile::remove(entry());
}

void TestAutostart::onWritesTheEntryAndOffHidesIt() {
    const auto read = [this] {
        QFile file(entry());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(autostartCommand({u"--autostart"_s, u"on"_s}), 0);
    const QByteArray text = read();
    // The program that "on" enters is the running one, here the test binary. Its path is compared
    // unescaped, so it must hold no character that an entry escapes, such as '%' or '$'.
    const QByteArray self = QFile::encodeName(QFileInfo(u"/proc/self/exe"_s).canonicalFilePath());
    QVERIFY2(text.contains("\nExec=\"" + self + "\"\n"), text.constData());
    QVERIFY2(text.contains("\nTryExec=" + self + "\n"), text.constData());
    QVERIFY2(!text.contains("Hidden"), text.constData());
    // Turning it on twice leaves one entry, the same.
    QCOMPARE(autostartCommand({u"--autostart"_s, u"on"_s}), 0);
    QCOMPARE(read(), text);

    // Off leaves a hidden entry of the same name, which also stands in for the system's.
    QCOMPARE(autostartCommand({u"--autostart"_s, u"off"_s}), 0);
    const QByteArray hidden = read();
    QVERIFY2(hidden.startsWith("[Desktop Entry]\n"), hidden.constData());
    QVERIFY2(hidden.contains("\nHidden=true\n"), hidden.constData());
    // Off when it is off already is no error.
    QCOMPARE(autostartCommand({u"--autostart"_s, u"off"_s}), 0);
    QCOMPARE(read(), hidden);
    // On again writes the entry that starts the program, in place of the hidden one.
    QCOMPARE(autostartCommand({u"--autostart"_s, u"on"_s}), 0);
    QCOMPARE(read(), text);
}

// The expected values are raw strings, so each backslash in them is a byte of the file. Two layers
// of escaping add up: quoting for Exec turns '$' into \$, and the entry's own string escaping
// doubles that backslash to \\$. A single backslash becomes two and then four. A line break needs
// the second layer only and is written as \n.
void TestAutostart::execNamesThePathWhateverItHolds_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("exec");
    QTest::newRow("plain") << u"/usr/bin/tenmado"_s << QByteArray(R"("/usr/bin/tenmado")");
    QTest::newRow("blanks") << u"/opt/my apps/tenmado"_s << QByteArray(R"("/opt/my apps/tenmado")");
    QTest::newRow("reserved characters")
        << u"/a\"b`c$d\\e/tenmado"_s << QByteArray(R"("/a\\"b\\`c\\$d\\\\e/tenmado")");
    // A lone '%' would begin a field code in Exec, so a literal one is doubled.
    QTest::newRow("field code") << u"/x/100%/tenmado"_s << QByteArray(R"("/x/100%%/tenmado")");
    QTest::newRow("line break") << u"/x/a\nb/tenmado"_s << QByteArray(R"("/x/a\nb/tenmado")");
    QTest::newRow("Japanese") << u"/home/太郎/tenmado"_s << u"\"/home/太郎/tenmado\""_s.toUtf8();
}

void TestAutostart::execNamesThePathWhateverItHolds() {
    QFETCH(QString, path);
    QFETCH(QByteArray, exec);
    // The hidden entry has to carry the same Exec line and be just as valid as the visible one.
    for (const bool hidden : {false, true}) {
        const QByteArray text = autostartEntry(path.toUtf8(), nullptr, hidden);
        QVERIFY2(text.contains("\nExec=" + exec + "\n"), text.constData());
        valid(text, path);
    }
}

// Has the desktop-file-validate tool judge the entry. Where it is not installed this passes
// silently, and only the caller's comparison of the Exec line remains.
void TestAutostart::valid(const QByteArray& text, const QString& path) {
    const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validate.isEmpty())
        return;
    // Lies outside config/autostart, so it is never taken for the entry under test.
    QFile file(m_dir.filePath(u"tenmado.desktop"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validate, {file.fileName()});
    QVERIFY(check.waitForFinished());
    // Output counts as a failure even with exit code 0, so that mere warnings are caught as well.
    QVERIFY2(check.exitCode() == 0 && check.readAll().isEmpty(), qPrintable(path));
}

void TestAutostart::aPathNoEntryCanHoldIsRefused_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a Latin-1 folder") << QByteArray("/home/jos\xe9/tenmado") << u"UTF-8"_s;
    // E5 opens a character of three bytes, but only A4 follows before the '/'.
    QTest::newRow("a byte cut off") << QByteArray("/home/\xe5\xa4/tenmado") << u"UTF-8"_s;
    // C0 AF spells 2F, the slash, in two bytes, which UTF-8 forbids.
    QTest::newRow("a long form of '/'") << QByteArray("/x\xc0\xaf/tenmado") << u"UTF-8"_s;
    QTest::newRow("a control character")
        << QByteArray("/x/a\x01b/tenmado") << u"control character"_s;
    QTest::newRow("delete") << QByteArray("/x/a\x7f/tenmado") << u"control character"_s;
}

// Written anyway, such a name turns into another one, or into no entry at all.
void TestAutostart::aPathNoEntryCanHoldIsRefused() {
    QFETCH(QByteArray, path);
    QFETCH(QString, reason);
    QString why;
    QCOMPARE(autostartEntry(path, &why), QByteArray());
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void TestAutostart::folder_data() {
    QTest::addColumn<QByteArray>("config"); // "-": not set
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("folder"); // "": none
    QTest::newRow("the configuration folder")
        << QByteArray("/c/fg") << QByteArray("/h") << u"/c/fg/autostart"_s;
    QTest::newRow("the home's") << QByteArray("-") << QByteArray("/h") << u"/h/.config/autostart"_s;
    QTest::newRow("an empty configuration folder")
        << QByteArray("") << QByteArray("/h") << u"/h/.config/autostart"_s;
    QTest::newRow("a relative configuration folder")
        << QByteArray("cfg") << QByteArray("/h") << u"/h/.config/autostart"_s;
    QTest::newRow("neither") << QByteArray("-") << QByteArray("-") << QString();
    QTest::newRow("a relative home") << QByteArray("-") << QByteArray("h") << QString();
    QTest::newRow("both relative") << QByteArray("cfg") << QByteArray("h") << QString();
}

void TestAutostart::folder() {
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, home);
    QFETCH(QString, folder);
    // An empty value is set as such, not unset: the two are different states of the environment,
    // and each has its own row.
    const auto set = [](const char* name, const QByteArray& value) {
        if (value == "-")
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("XDG_CONFIG_HOME", config);
    set("HOME", home);
    QString why;
    QCOMPARE(autostartFolder(&why), folder);
    // The reason must name both variables, since setting either one properly would give a folder.
    if (folder.isEmpty())
        QVERIFY2(why.contains(u"HOME"_s) && why.contains(u"XDG_CONFIG_HOME"_s), qPrintable(why));
}

// Neither folder known: nothing is written anywhere, least of all in /.config, and nothing is
// said to be off that may be on.
void TestAutostart::withoutAFolderNothingIsWritten() {
    // An empty current folder makes a stray write visible: were a relative path used after all, it
    // would end up in here.
    const QString work = m_dir.filePath(u"work"_s);
    QVERIFY(QDir().mkpath(work));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    // Being relative, this value is passed over and the entry goes under HOME. The entry made now
    // is the one that the failing "off" below must not claim to have turned off.
    qputenv("XDG_CONFIG_HOME", "config");
    QCOMPARE(autostartCommand({u"--autostart"_s, u"on"_s}), 0);
    QVERIFY(QFile::exists(m_dir.filePath(u"home/.config/autostart/tenmado.desktop"_s)));
    qunsetenv("HOME");
    QCOMPARE(autostartCommand({u"--autostart"_s, u"off"_s}), 1);
    QCOMPARE(autostartCommand({u"--autostart"_s, u"on"_s}), 1);
    QVERIFY(QFile::exists(m_dir.filePath(u"home/.config/autostart/tenmado.desktop"_s)));
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestAutostart::aLinkIsReplacedNeverWrittenThrough_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("dangling");
    QTest::newRow("off, a link to the menu entry") << u"off"_s << false;
    QTest::newRow("on, a link to the menu entry") << u"on"_s << false;
    QTest::newRow("off, a link that leads nowhere") << u"off"_s << true;
}

// A login entry that links to the user's menu entry: hiding it must not hide the program from
// the menu. The link gives way to a file of the user's own; what it pointed to stays as it was.
void TestAutostart::aLinkIsReplacedNeverWrittenThrough() {
    QFETCH(QString, choice);
    QFETCH(bool, dangling);
    const QString menuEntry = m_dir.filePath(u"data/applications/tenmado.desktop"_s);
    QVERIFY(QDir().mkpath(QFileInfo(menuEntry).path()));
    QVERIFY(QDir().mkpath(QFileInfo(entry()).path()));
    const QByteArray menuText = "[Desktop Entry]\nType=Application\nName=Tenmado\nExec=tenmado\n";
    if (!dangling) {
        QFile menu(menuEntry);
        QVERIFY(menu.open(QIODevice::WriteOnly));
        menu.write(menuText);
    }
    QVERIFY(QFile::link(menuEntry, entry()));
    // The rows share the folder. If the menu entry stayed, the link in the dangling row would lead
    // to a real file.
    const auto cleanUp = qScopeGuard([&] { QFile::remove(menuEntry); });

    QCOMPARE(autostartCommand({u"--autostart"_s, choice}), 0);
    QVERIFY(!QFileInfo(entry()).isSymLink());
    QFile written(entry());
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Holds for both choices: "off" must write the Hidden line and "on" must not.
    QCOMPARE(written.readAll().contains("\nHidden=true\n"), choice == u"off"_s);
    QCOMPARE(written.permissions() & QFile::WriteOther, QFile::Permissions());
    if (dangling) {
        // Writing through the dangling link would have created this file.
        QVERIFY(!QFileInfo::exists(menuEntry));
    } else {
        QFile menu(menuEntry);
        QVERIFY(menu.open(QIODevice::ReadOnly));
        QCOMPARE(menu.readAll(), menuText);
    }
    // Nothing is left beside the entry.
    QCOMPARE(QDir(QFileInfo(entry()).path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{u"tenmado.desktop"_s});
}

void TestAutostart::notUnderstood_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no choice") << QStringList{u"--autostart"_s};
    QTest::newRow("another word") << QStringList{u"--autostart"_s, u"yes"_s};
    QTest::newRow("one too many") << QStringList{u"--autostart"_s, u"on"_s, u"now"_s};
}

void TestAutostart::notUnderstood() {
    QFETCH(QStringList, args);
    // 2 stands for arguments that are not understood, apart from the 1 returned when no folder is
    // known.
    QCOMPARE(autostartCommand(args), 2);
    QVERIFY(!QFile::exists(entry()));
}

// Makes no application object, so the functions under test have to work without one. The QProcess
// in valid() does too, as waitForFinished() needs no running event loop.
QTEST_APPLESS_MAIN(TestAutostart)
#include "test_autostart.moc"
