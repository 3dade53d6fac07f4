/*
 * Checks the autostart entry at two levels: autostartCommand by its exit code and the file it
 * leaves, and autostartEntry by the text it returns for a given path. All tests share one
 * temporary folder, and init points XDG_CONFIG_HOME into it and removes the entry first, so no
 * test depends on what an earlier one left. Texts from autostartEntry also go through
 * desktop-file-validate where that is installed.
 */
#include "app/autostart.h"

#include <QFile>
#include <QProcess>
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
    void notUnderstood_data();
    void notUnderstood();

private:
    // Kept out of the slots above, since Qt Test would run a private slot as a test of its own.
    void valid(const QByteArray& text, const QString& path);
    QTemporaryDir m_dir;
    QString entry() const { return m_dir.filePath(u"config/autostart/tenmado.desktop"_s); }
};

void TestAutostart::init() {
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
    QFile::remove(entry());
}

void TestAutostart::onWritesTheEntryAndOffHidesIt() {
    // A file that cannot be opened reads as empty, so a missing entry fails the contains checks
    // that follow.
    const auto read = [this] {
        QFile file(entry());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Nothing in the test makes config/autostart, so the command has to create the folders too.
    QCOMPARE(autostartCommand({u"--autostart"_s, u"on"_s}), 0);
    const QByteArray text = read();
    const QByteArray self = QFile::encodeName(QFileInfo(u"/proc/self/exe"_s).canonicalFilePath());
    // The leading line break matters: without it, "Exec=" would also match inside "TryExec=". Exec
    // holds the path in quotes, TryExec holds it bare.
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

void TestAutostart::execNamesThePathWhateverItHolds_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("exec");
    QTest::newRow("plain") << u"/usr/bin/tenmado"_s << QByteArray(R"("/usr/bin/tenmado")");
    QTest::newRow("blanks") << u"/opt/my apps/tenmado"_s << QByteArray(R"("/opt/my apps/tenmado")");
    // Two layers of escaping add up: quoting turns " into \" and the file's string escapes then
    // double that backslash, giving \\". The path's own single backslash becomes two, then four.
    QTest::newRow("reserved characters")
        << u"/a\"b`c$d\\e/tenmado"_s << QByteArray(R"("/a\\"b\\`c\\$d\\\\e/tenmado")");
    QTest::newRow("field code") << u"/x/100%/tenmado"_s << QByteArray(R"("/x/100%%/tenmado")");
    // The path holds a real line break; the raw string expects a backslash and an n, so the entry
    // stays on one line.
    QTest::newRow("line break") << u"/x/a\nb/tenmado"_s << QByteArray(R"("/x/a\nb/tenmado")");
    QTest::newRow("Japanese") << u"/home/太郎/tenmado"_s << u"\"/home/太郎/tenmado\""_s.toUtf8();
}

void TestAutostart::execNamesThePathWhateverItHolds() {
    QFETCH(QString, path);
    QFETCH(QByteArray, exec);
    for (const bool hidden : {false, true}) {
        const QByteArray text = autostartEntry(path, hidden);
        QVERIFY2(text.contains("\nExec=" + exec + "\n"), text.constData());
        valid(text, path);
    }
}

void TestAutostart::valid(const QByteArray& text, const QString& path) {
    const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validate.isEmpty())
        return;
    QFile file(m_dir.filePath(u"tenmado.desktop"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    // Closing flushes the buffered text before the other process reads the file.
    file.close();
    QProcess check;
    // With both channels merged, a warning on either one fails the empty-output check below.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validate, {file.fileName()});
    QVERIFY(check.waitForFinished());
    QVERIFY2(check.exitCode() == 0 && check.readAll().isEmpty(), qPrintable(path));
}

void TestAutostart::notUnderstood_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no choice") << QStringList{u"--autostart"_s};
    QTest::newRow("another word") << QStringList{u"--autostart"_s, u"yes"_s};
    QTest::newRow("one too many") << QStringList{u"--autostart"_s, u"on"_s, u"now"_s};
}

void TestAutostart::notUnderstood() {
    QFETCH(QStringList, args);
    QCOMPARE(autostartCommand(args), 2);
    // Holds only because init removed the entry before this row.
    QVERIFY(!QFile::exists(entry()));
}

QTEST_APPLESS_MAIN(TestAutostart)
#include "test_autostart.moc"
