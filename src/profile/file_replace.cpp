#include "profile/file_replace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace filereplace {

namespace {

int systemOpenat(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}

// A reason of our own rather than the system's, for a file we will not take from its owner.
constexpr int ownerNotKept = -1;

profile::SaveError saveError(int error) {
    if (error == ownerNotKept)
        return profile::SaveError(profile::SaveError::Reason::ownerNotKept);
    return profile::SaveError(profile::SaveError::Reason::system, error);
}

const char aclName[] = "system.posix_acl_access";

bool inGroup(gid_t group) {
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    QList<gid_t> groups(count);
    const int got = ::getgroups(count, groups.data());
    return got > 0 && groups.first(got).contains(group);
}

// Only root may give a file to someone else, and an owner only to a group of their own.
bool mayKeepOwner(const struct stat& st) {
    return ::geteuid() == 0 || (st.st_uid == ::geteuid() && inGroup(st.st_gid));
}

// The names of a file's extended attributes, or the value of one: call is listxattr or getxattr
// bound to the file (and the name). Empty when there is none, or the file system keeps none.
template <typename Call> QByteArray attributeBytes(Call call) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size <= 0)
            return {};
        QByteArray bytes(size, Qt::Uninitialized);
        const ssize_t got = call(bytes.data(), size_t(bytes.size()));
        if (got >= 0)
            return bytes.left(got);
        // Grown between the two calls: ask again.
        if (errno != ERANGE)
            return {};
    }
    return {};
}

} // namespace

namespace {

// One replacement in one folder: owns the descriptors, the folder's lock and the new file's name
// until it either renames the new file over the old or removes it.
class Replacement {
public:
    Replacement(const QString& folder, const QString& fileName, const QString& modeFrom)
        : m_folderPath(folder), m_fileName(QFile::encodeName(fileName)),
          m_oldPath(QFile::encodeName(QDir(folder).filePath(fileName))),
          m_prefix(QFile::encodeName(pendingNamePrefix(fileName))), m_modeFrom(modeFrom) {}

    // The locks go with their descriptors, after the new file is named or removed.
    ~Replacement() {
        if (m_fd >= 0)
            calls().close(m_fd);
        if (!m_pendingName.isEmpty())
            ::unlinkat(m_folder, m_pendingName.constData(), 0);
        if (m_held >= 0)
            ::close(m_held);
        if (m_folder >= 0)
            ::close(m_folder);
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    int error() const { return m_error; }

    // Fails with error() 0 when newBytes gives up; its reason is then in *why.
    bool run(const NewBytes& newBytes, profile::SaveError* why) {
        if (!openFolder() || !lock())
            return false;
        QByteArray bytes;
        if (!newBytes(&bytes, why))
            return false;
        if (m_locked)
            removeLeftovers();
        return createFile() && keepWhatTheFileCarries() && writeAll(bytes) && sync() && name() &&
               closeFile() && renameOver() && syncFolder();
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

    // Another program's save ends in moments; one that does not (stopped in a debugger, on a
    // hung network folder) must not hang the program, whose windows wait on this one. A file
    // system without locks is saved to all the same.
    bool lock() {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (::flock(m_folder, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return true;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return true;
            if (waited.elapsed() >= lockWait().count())
                return failed();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Names of our own making only, and only regular files: nothing else here is ours. Every
    // live replacement holds the lock we hold, so what is left is from one that was killed.
    // Each new file is locked as well for as long as its replacement lives, so that one whose
    // file system lets two processes take the folder's lock at once is not robbed of it.
    void removeLeftovers() {
        const QStringList names =
            QDir(m_folderPath)
                .entryList({QFile::decodeName(m_prefix) + QLatin1Char('*')},
                           QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& name : names) {
            const QByteArray encoded = QFile::encodeName(name);
            // Some file systems lock only what is open for writing.
            int fd = ::openat(m_folder, encoded.constData(),
                              O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                fd = ::openat(m_folder, encoded.constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat open;
            if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && isFree(fd) &&
                isNamed(encoded, open))
                ::unlinkat(m_folder, encoded.constData(), 0);
            ::close(fd);
        }
    }

    static bool isFree(int fd) {
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    }

    // Whether `name` in the folder is still the file `open` tells of.
    bool isNamed(const QByteArray& name, const struct stat& open) const {
        struct stat named;
        return ::fstatat(m_folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               named.st_dev == open.st_dev && named.st_ino == open.st_ino;
    }

    // The new file's lock lives in a second descriptor of it, so that closing the first (which
    // is when some file systems report a failed write) does not let it go before the rename.
    void holdNewFile() {
        ::flock(m_fd, LOCK_EX | LOCK_NB);
        m_held = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    }

    // The new file has no name while it is written, so a process killed now leaves nothing.
    // File systems that cannot make such a file get one with a name of our own at once.
    bool createFile() {
        m_fd = calls().openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            holdNewFile();
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return failed();
        m_unnamed = false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = pendingName();
            m_fd = calls().openat(m_folder, candidate.constData(),
                                  O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                holdNewFile();
                // Taken away as a leftover between its making and its lock: make another.
                struct stat made;
                if (::fstat(m_fd, &made) == 0 && isNamed(candidate, made)) {
                    m_pendingName = candidate;
                    return true;
                }
                calls().close(m_fd);
                ::close(std::exchange(m_held, -1));
                m_fd = -1;
                continue;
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

    // Before the bytes, so that a file that cannot be kept as it was costs no writing. The
    // user's attributes go first, while the new file may still be written by its maker; the
    // ACL goes last, as setting the permission bits would change its mask.
    bool keepWhatTheFileCarries() {
        struct stat old;
        if (::fstatat(m_folder, m_fileName.constData(), &old, 0) != 0)
            return giveStartingMode();
        return copyUserAttributes() && keepOwner(old) && keepPermissions(old);
    }

    // A user's own copy of a list that others may not read is not made readable to them.
    bool giveStartingMode() {
        struct stat from;
        struct stat now;
        if (m_modeFrom.isEmpty() || ::stat(QFile::encodeName(m_modeFrom).constData(), &from) != 0 ||
            ::fstat(m_fd, &now) != 0)
            return true;
        const mode_t mode = now.st_mode & 07777 & (from.st_mode | 0700);
        if (mode != (now.st_mode & 07777))
            ::fchmod(m_fd, mode);
        return true;
    }

    bool copyUserAttributes() {
        const QByteArray names = attributeBytes([this](char* list, size_t size) {
            return ::listxattr(m_oldPath.constData(), list, size);
        });
        for (const QByteArray& name : names.split('\0')) {
            if (!name.startsWith("user."))
                continue;
            const QByteArray value = attribute(name.constData());
            if (::fsetxattr(m_fd, name.constData(), value.constData(), size_t(value.size()), 0) !=
                    0 &&
                errno != ENOTSUP)
                return failed();
        }
        return true;
    }

    bool keepOwner(const struct stat& old) {
        struct stat now;
        if (::fstat(m_fd, &now) != 0)
            return failed();
        if (now.st_uid == old.st_uid && now.st_gid == old.st_gid)
            return true;
        if (::fchown(m_fd, old.st_uid, old.st_gid) == 0)
            return true;
        m_error = errno == EPERM ? ownerNotKept : errno;
        return false;
    }

    // A new file takes the folder's default ACL, which the old one may not have had.
    bool keepPermissions(const struct stat& old) {
        const QByteArray acl = attribute(aclName);
        if (acl.isEmpty())
            ::fremovexattr(m_fd, aclName);
        ::fchmod(m_fd, old.st_mode & 07777);
        if (!acl.isEmpty() &&
            ::fsetxattr(m_fd, aclName, acl.constData(), size_t(acl.size()), 0) != 0 &&
            errno != ENOTSUP)
            return failed();
        return true;
    }

    QByteArray attribute(const char* name) const {
        return attributeBytes([this, name](char* value, size_t size) {
            return ::getxattr(m_oldPath.constData(), name, value, size);
        });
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
    QByteArray m_oldPath;
    QByteArray m_prefix;
    QString m_modeFrom;
    int m_folder = -1;
    bool m_locked = false;
    int m_fd = -1;
    // The new file's lock, held until it is renamed over the old or removed.
    int m_held = -1;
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

// The link stays, and what it points to is replaced.
QString target(const QString& path) {
    const QFileInfo link(path);
    if (!link.isSymLink())
        return link.absoluteFilePath();
    return link.exists() ? link.canonicalFilePath() : link.symLinkTarget();
}

std::chrono::milliseconds& lockWait() {
    static std::chrono::milliseconds wait{5000};
    return wait;
}

bool replace(const QString& path, const NewBytes& newBytes, profile::SaveError* why,
             const QString& modeFrom) {
    const QFileInfo file(target(path));
    Replacement replacement(file.absolutePath(), file.fileName(), modeFrom);
    profile::SaveError given;
    if (replacement.run(newBytes, &given))
        return true;
    *why = replacement.error() == 0 ? given : saveError(replacement.error());
    return false;
}

bool mayReplace(const QString& path) {
    const QFileInfo file(target(path));
    if (::access(QFile::encodeName(file.absolutePath()).constData(), W_OK | X_OK) != 0)
        return false;
    const QByteArray name = QFile::encodeName(file.absoluteFilePath());
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    return ::access(name.constData(), W_OK) == 0 && mayKeepOwner(st);
}

} // namespace filereplace
