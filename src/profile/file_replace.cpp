#include "profile/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filereplace {

namespace {

int systemOpenat(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}

} // namespace

QString reasonFor(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("ディスクに空きがありません");
    case EDQUOT:
        return QStringLiteral("ディスクの使用量の上限に達しています");
    case EROFS:
        return QStringLiteral("読み取り専用のディスクです");
    case EACCES:
    case EPERM:
        return QStringLiteral("書き込みが許可されていません");
    case EIO:
        return QStringLiteral("ディスクの読み書きに失敗しました");
    default:
        return QStringLiteral("保存できませんでした（%1）")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

namespace {

// One replacement in one folder: owns the descriptors and the new file's name until it either
// renames the new file over the old or removes it.
class Replacement {
public:
    Replacement(const QString& folder, const QString& fileName)
        : m_folderPath(folder), m_fileName(QFile::encodeName(fileName)),
          m_prefix(QFile::encodeName(pendingNamePrefix(fileName))) {}

    ~Replacement() {
        if (m_fd >= 0)
            calls().close(m_fd);
        if (!m_pendingName.isEmpty())
            ::unlinkat(m_folder, m_pendingName.constData(), 0);
        if (m_folder >= 0)
            ::close(m_folder);
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    int error() const { return m_error; }

    bool run(const QByteArray& bytes) {
        if (!openFolder())
            return false;
        removeLeftovers();
        return createFile() && writeAll(bytes) && sync() && keepMode() && name() && closeFile() &&
               renameOver() && syncFolder();
    }

private:
    static SystemCalls& calls() { return systemCalls(); }

    bool failed() {
        m_error = errno;
        return false;
    }

    bool openFolder() {
        m_folder = calls().openat(AT_FDCWD, QFile::encodeName(m_folderPath).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        return m_folder >= 0 || failed();
    }

    // Names of our own making only, and only regular files: nothing else here is ours.
    void removeLeftovers() {
        const QStringList names =
            QDir(m_folderPath)
                .entryList({QFile::decodeName(m_prefix) + QLatin1Char('*')},
                           QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& name : names)
            ::unlinkat(m_folder, QFile::encodeName(name).constData(), 0);
    }

    // The new file has no name while it is written, so a process killed now leaves nothing.
    // File systems that cannot make such a file get one with a name of our own at once.
    bool createFile() {
        m_fd = calls().openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return failed();
        m_unnamed = false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = pendingName();
            m_fd = calls().openat(m_folder, candidate.constData(),
                                  O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_pendingName = candidate;
                return true;
            }
            // The folder is there, so a file system that says it is not (such as /proc)
            // just allows no new files in it.
            if (errno == ENOENT)
                errno = EACCES;
            if (errno != EEXIST)
                return failed();
        }
        return failed();
    }

    bool writeAll(const QByteArray& bytes) {
        const char* p = bytes.constData();
        size_t left = size_t(bytes.size());
        while (left > 0) {
            const ssize_t n = calls().write(m_fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failed();
            if (n == 0) {
                errno = ENOSPC;
                return failed();
            }
            p += n;
            left -= size_t(n);
        }
        return true;
    }

    // A full disk that delays its blocks, and a failing one, tell only here.
    bool sync() { return calls().fsync(m_fd) == 0 || failed(); }

    // The file keeps the permissions it had; a new one gets what the user's umask gives.
    bool keepMode() {
        struct stat old;
        if (::fstatat(m_folder, m_fileName.constData(), &old, 0) != 0)
            return true;
        ::fchmod(m_fd, old.st_mode & 07777);
        return true;
    }

    bool name() {
        if (!m_unnamed)
            return true;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = pendingName();
            int rc = calls().linkat(AT_FDCWD, self.constData(), m_folder, candidate.constData(),
                                    AT_SYMLINK_FOLLOW);
            // Without /proc only the descriptor itself can give the name.
            if (rc != 0 && errno == ENOENT)
                rc = calls().linkat(m_fd, "", m_folder, candidate.constData(), AT_EMPTY_PATH);
            if (rc == 0) {
                m_pendingName = candidate;
                return true;
            }
            if (errno != EEXIST)
                return failed();
        }
        return failed();
    }

    // Some file systems report a failed write only when the file is closed.
    bool closeFile() {
        const int fd = m_fd;
        m_fd = -1;
        return calls().close(fd) == 0 || failed();
    }

    bool renameOver() {
        if (calls().renameat(m_folder, m_pendingName.constData(), m_folder,
                             m_fileName.constData()) != 0)
            return failed();
        m_pendingName.clear();
        return true;
    }

    // Without this the new name may not survive a power cut, and the old file would come
    // back. The file has been replaced already, but the user must still hear it is not safe.
    bool syncFolder() { return calls().fsync(m_folder) == 0 || failed(); }

    QByteArray pendingName() const {
        static const char letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray name = m_prefix;
        for (int i = 0; i < 8; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        return name;
    }

    QString m_folderPath;
    QByteArray m_fileName;
    QByteArray m_prefix;
    int m_folder = -1;
    int m_fd = -1;
    bool m_unnamed = true;
    QByteArray m_pendingName;
    int m_error = 0;
};

} // namespace

SystemCalls& systemCalls() {
    static SystemCalls calls{systemOpenat, ::write, ::fsync, ::linkat, ::renameat, ::close};
    return calls;
}

QString pendingNamePrefix(const QString& fileName) {
    return QLatin1Char('.') + fileName + QStringLiteral(".saving-");
}

bool replace(const QString& path, const QByteArray& bytes, QString* why) {
    const QFileInfo link(path);
    QString target = link.absoluteFilePath();
    if (link.isSymLink())
        target = link.exists() ? link.canonicalFilePath() : link.symLinkTarget();
    const QFileInfo info(target);
    Replacement replacement(info.absolutePath(), info.fileName());
    if (replacement.run(bytes))
        return true;
    *why = reasonFor(replacement.error());
    return false;
}

} // namespace filereplace
