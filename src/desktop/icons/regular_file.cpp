#include "icons/regular_file.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace icons {

std::unique_ptr<QFile> openRegular(const QString& path) {
    if (path.isEmpty())
        return nullptr;
    // Without O_NONBLOCK, opening a FIFO waits for a writer before fstat could say what it is.
    int fd = -1;
    do {
        fd =
            open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> readRegular(const QString& path, qint64 most) {
    const std::unique_ptr<QFile> file = openRegular(path);
    if (!file || file->size() > most)
        return std::nullopt;
    // One byte past the cap tells a file that grew since its size was read.
    QByteArray bytes = file->read(most + 1);
    if (bytes.size() > most)
        return std::nullopt;
    return bytes;
}

} // namespace icons
