#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Replacing a whole file so that it holds either all of the new bytes or, on any failure, its
// old bytes untouched; the new bytes are on the disk before the file's name points at them,
// and the name itself is on the disk before the replacement reports success.
namespace filereplace {

// Writes bytes to a file beside path that has no name yet, syncs it, gives it a name of its
// own and renames that over path, then syncs the folder. A path that is a symbolic link
// replaces the file it points to. The folder must exist and may be written; path keeps its
// permission bits. On failure *why says, in a few words for the user, why (a full disk, a
// read-only disk, no permission, a failing disk), and nothing is left behind.
bool replace(const QString& path, const QByteArray& bytes, QString* why);

// The few words for the user that say why a file could not be written, for an errno value.
QString reasonFor(int error);

// The name a replacement gives its new file for the moment between naming it and renaming
// it over path. A process killed in that moment leaves one behind; the next replacement in
// the folder removes it.
QString pendingNamePrefix(const QString& fileName);

// The system calls a replacement makes, so that a test can make the disk fail at any one of
// them with the error a real disk gives there. The defaults are the system's own.
struct SystemCalls {
    int (*openat)(int folder, const char* name, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*close)(int fd);
};
SystemCalls& systemCalls();

} // namespace filereplace
