/*
 * Checks that drawn icons survive from one program start to the next and are given up once they
 * may be stale. Each test plays several starts by building separate IconCache objects on one file
 * path: one inserts and saves, a later one reads the file and looks the entry up. A lookup matches
 * on the environment, the entry's text, the path drawn from and the file stamps, so the tests
 * change one of these and expect a miss. Damaged files and a failing save are covered too. The
 * environment is set on each cache before it is used.
 */
#include "icons/icon_cache.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage square(QColor color) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// An empty optional gives an invalid QColor, which equals no real colour, so a missing icon fails
// the comparison instead of being dereferenced.
QColor centre(const std::optional<QImage>& icon) {
    return icon ? icon->pixelColor(8, 8) : QColor();
}

// QVERIFY and QCOMPARE return only from this helper, so after a failure the calling test still
// runs on. The file is closed when f goes out of scope, so its bytes are written out before the
// caller takes a stamp.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestIconCache : public QObject {
    Q_OBJECT

private slots:
    void init();
    void aNewStartFindsTheIcons();
    void aChangedFileIsDrawnAgain();
    void anotherEnvironmentForgetsEverything();
    void aChangedOrNewTargetIsDrawnAgain();
    void aDamagedFileCountsAsEmpty_data();
    void aDamagedFileCountsAsEmpty();
    void aFolderThatCannotBeMadeLosesOnlyTheCopy();

private:
    QString cacheFile() const { return m_dir.filePath(QStringLiteral("cache/tenmado/icons")); }
    // A program's icon drawn and kept by one start, saved as it leaves.
    void keepOne(QColor color);

    // One folder serves all the tests of this object, so files left by one test are still there in
    // the next unless init() or the test itself replaces them.
    QTemporaryDir m_dir;
    QString m_program;
};

// Qt Test calls this before each test function and each data row, so every run starts with no
// cache file and a freshly written program.
void TestIconCache::init() {
    QVERIFY(m_dir.isValid());
    QFile::remove(cacheFile());
    m_program = m_dir.filePath(QStringLiteral("program"));
    writeFile(m_program, "#!/bin/sh\n");
}

// The cache is destroyed on return, so whatever the next one finds can only have come from the
// file.
void TestIconCache::keepOne(QColor color) {
    IconCache cache(cacheFile());
    cache.setEnvironment("theme A");
    cache.insert(QStringLiteral("program"), m_program, FileStamp::of(m_program), square(color));
    QVERIFY(cache.hasUnsavedChanges());
    QVERIFY(cache.save());
    QVERIFY(!cache.hasUnsavedChanges());
}

void TestIconCache::aNewStartFindsTheIcons() {
    keepOne(Qt::red);
    IconCache next(cacheFile());
    next.setEnvironment("theme A");
    const std::optional<QImage> icon =
        next.find(QStringLiteral("program"), m_program, FileStamp::of(m_program));
    QCOMPARE(centre(icon), QColor(Qt::red));
    QCOMPARE(icon->size(), QSize(16, 16));
    // Only the entry's own text finds it, and only where it was drawn from.
    QVERIFY(!next.find(QStringLiteral("other"), m_program, FileStamp::of(m_program)));
    // The text and stamp are the right ones here; the path alone causes the miss.
    QVERIFY(!next.find(QStringLiteral("program"), m_dir.filePath(QStringLiteral("elsewhere")),
                       FileStamp::of(m_program)));
    // Reading changes nothing worth writing.
    QVERIFY(!next.hasUnsavedChanges());
}

void TestIconCache::aChangedFileIsDrawnAgain() {
    keepOne(Qt::red);
    // The same size in the same second: only its identity or finer times tell.
    writeFile(m_program, "#!/bin/bash");
    writeFile(m_program, "#!/bin/sh\n");
    IconCache next(cacheFile());
    next.setEnvironment("theme A");
    QVERIFY(!next.find(QStringLiteral("program"), m_program, FileStamp::of(m_program)));
    QVERIFY(QFile::remove(m_program));
    QVERIFY(!next.find(QStringLiteral("program"), m_program, FileStamp::of(m_program)));
}

void TestIconCache::anotherEnvironmentForgetsEverything() {
    keepOne(Qt::red);
    IconCache next(cacheFile());
    next.setEnvironment("theme B");
    // The program and its stamp are unchanged, so only the environment can explain the miss.
    QVERIFY(!next.find(QStringLiteral("program"), m_program, FileStamp::of(m_program)));
    // Forgotten in the file too, and not back when the first theme returns.
    QVERIFY(next.save());
    IconCache third(cacheFile());
    third.setEnvironment("theme A");
    QVERIFY(!third.find(QStringLiteral("program"), m_program, FileStamp::of(m_program)));
}

// A shortcut's icon is its target's: the target changed, or installed after the icon was drawn
// without it, is drawn again, in this start and the next.
void TestIconCache::aChangedOrNewTargetIsDrawnAgain() {
    const QString target = m_dir.filePath(QStringLiteral("target.exe"));
    QFile::remove(target);
    // Stamps the target afresh at each call, so the same expression describes it as absent, new or
    // rewritten; own is taken once because the program stays untouched.
    const auto now = [&] { return QList<IconSource>{{target, FileStamp::of(target)}}; };
    const QString shortcut = QStringLiteral("C:\\menu.lnk");
    const FileStamp own = FileStamp::of(m_program);
    IconCache cache(cacheFile());
    cache.setEnvironment("theme A");
    cache.insert(shortcut, m_program, own, square(Qt::gray), now());
    QCOMPARE(cache.othersOf(shortcut), QStringList{target});
    QCOMPARE(centre(cache.find(shortcut, m_program, own, now())), QColor(Qt::gray));
    // Leaving out the list of sources is a miss as well, even with the right path and stamp.
    QVERIFY(!cache.find(shortcut, m_program, own));

    writeFile(target, "MZ");
    QVERIFY(!cache.find(shortcut, m_program, own, now()));
    cache.insert(shortcut, m_program, own, square(Qt::red), now());
    QVERIFY(cache.save());
    writeFile(target, "MZ\0");
    IconCache next(cacheFile());
    next.setEnvironment("theme A");
    QCOMPARE(next.othersOf(shortcut), QStringList{target});
    QVERIFY(!next.find(shortcut, m_program, own, now()));
    // The outdated icon is refused by find() but can still be had from lastGiven(), even after a
    // restart.
    QCOMPARE(centre(next.lastGiven(shortcut)), QColor(Qt::red));
}

void TestIconCache::aDamagedFileCountsAsEmpty_data() {
    QTest::addColumn<int>("cutTo");
    QTest::addColumn<int>("flipAt");
    // The file exists with no bytes in it, which differs from the missing file each test starts
    // with.
    QTest::newRow("empty") << 0 << -1;
    QTest::newRow("magic only") << 14 << -1;
    QTest::newRow("cut in the middle") << -2 << -1;
    QTest::newRow("last byte gone") << -3 << -1;
    QTest::newRow("a pixel changed") << -1 << -200;
    QTest::newRow("the version changed") << -1 << 17;
    QTest::newRow("another file's start") << -1 << 0;
}

// cutTo: bytes kept (-1 all, -2 half, -3 all but one); flipAt: byte changed, from the end when
// negative.
void TestIconCache::aDamagedFileCountsAsEmpty() {
    QFETCH(int, cutTo);
    QFETCH(int, flipAt);
    keepOne(Qt::red);
    QFile f(cacheFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    if (cutTo >= 0)
        bytes.truncate(cutTo);
    else if (cutTo == -2)
        bytes.truncate(bytes.size() / 2);
    else if (cutTo == -3)
        bytes.chop(1);
    if (flipAt != -1) {
        // With 1000 bytes, -200 changes byte 800. As -1 means no change, the last byte can't be
        // picked this way. The XOR with a nonzero value guarantees a different byte.
        const qsizetype at = flipAt < 0 ? bytes.size() + flipAt : flipAt;
        bytes[at] = char(bytes[at] ^ 0x5a);
    }
    writeFile(cacheFile(), bytes);

    IconCache next(cacheFile());
    next.setEnvironment("theme A");
    QVERIFY(!next.find(QStringLiteral("program"), m_program, FileStamp::of(m_program)));
    // It draws and keeps icons as before, and its file is whole again.
    next.insert(QStringLiteral("program"), m_program, FileStamp::of(m_program), square(Qt::blue));
    QVERIFY(next.save());
    IconCache third(cacheFile());
    third.setEnvironment("theme A");
    QCOMPARE(centre(third.find(QStringLiteral("program"), m_program, FileStamp::of(m_program))),
             QColor(Qt::blue));
}

void TestIconCache::aFolderThatCannotBeMadeLosesOnlyTheCopy() {
    // A file where the cache's folder would be.
    writeFile(m_dir.filePath(QStringLiteral("blocked")), "");
    IconCache cache(m_dir.filePath(QStringLiteral("blocked/tenmado/icons")));
    cache.setEnvironment("theme A");
    cache.insert(QStringLiteral("program"), m_program, FileStamp::of(m_program), square(Qt::red));
    QVERIFY(!cache.save());
    // The lookup comes after the failed save to show that the entry is still held in memory.
    QCOMPARE(centre(cache.find(QStringLiteral("program"), m_program, FileStamp::of(m_program))),
             QColor(Qt::red));
}

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    TestIconCache test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_icon_cache.moc"
