#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

// A small FAT file system in a FUSE driver, mounted in a temporary folder of its own for as long
// as the object lives: a real disk that can make no file without a name (no O_TMPFILE), holds
// no owners, modes or extended attributes, and is driven by a process of its own.
class FatDisk {
public:
    FatDisk() {
        if (!m_dir.isValid())
            return;
        const QString mkfs = QStandardPaths::findExecutable(
            QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        const QString driver = QStandardPaths::findExecutable(QStringLiteral("fusefat"));
        if (mkfs.isEmpty() || driver.isEmpty()) {
            m_why = QStringLiteral("mkfs.vfat or fusefat is not installed");
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_why = QStringLiteral("/dev/fuse cannot be opened here");
            return;
        }
        const QString image = m_dir.filePath(QStringLiteral("disk.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(32 << 20)) {
            m_why = QStringLiteral("cannot make the disk image");
            return;
        }
        file.close();
        QDir(m_dir.path()).mkdir(QStringLiteral("disk"));
        if (!run(mkfs, {image}) ||
            !run(driver, {QStringLiteral("-o"), QStringLiteral("rw+"), image, path()})) {
            m_why = QStringLiteral("cannot mount a FUSE FAT disk here: ") + m_output;
            return;
        }
        struct statfs fs;
        constexpr long fuseMagic = 0x65735546;
        m_mounted = ::statfs(QFile::encodeName(path()).constData(), &fs) == 0 &&
                    long(fs.f_type) == fuseMagic;
        if (!m_mounted)
            m_why = QStringLiteral("the FUSE FAT disk did not come up");
    }
    ~FatDisk() {
        if (!m_mounted)
            return;
        const QByteArray mountPoint = QFile::encodeName(path());
        if (!run(QStringLiteral("fusermount"), {QStringLiteral("-u"), path()}))
            ::umount2(mountPoint.constData(), MNT_DETACH);
    }
    FatDisk(const FatDisk&) = delete;
    FatDisk& operator=(const FatDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the disk is not there, for a skipped test.
    QString why() const { return m_why; }
    QString path() const { return m_dir.filePath(QStringLiteral("disk")); }

private:
    bool run(const QString& program, const QStringList& args) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        const bool done = process.waitForFinished(30000);
        m_output = QString::fromLocal8Bit(process.readAll()).trimmed();
        return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
    QString m_output;
};
