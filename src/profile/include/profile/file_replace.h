#pragma once

#include "profile/save_error.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

#include <sys/types.h>

// Replacing a whole file so that it holds either all of the new bytes or, on any failure, its
// old bytes untouched; the new bytes are on the disk before the file's name points at them,
// and the name itself is on the disk before the replacement reports success.
namespace filereplace {

// Makes the new bytes of a replacement from what the file holds at that moment. Returns false,
// with the reason in *why, to leave the file as it is.
using NewBytes = std::function<bool(QByteArray* bytes, profile::SaveError* why)>;

// Writes the bytes newBytes makes to a file beside path that has no name yet, syncs it, gives
// it a name of its own and renames that over path, then syncs the folder. A path that is a
// symbolic link replaces the file it points to. The folder must exist and may be written.
//
// Every replacement in a folder holds the folder's lock from before newBytes runs until after
// the rename, so that two programs changing one file each change what the other left rather
// than what both read before. A lock another program keeps longer than lockWait() fails the
// replacement instead of waiting on.
//
// The new file carries what the old one did: owner and group, permission bits, ACL and user
// extended attributes. Where the saver may not give it the old owner and group, the file is
// not taken over: the replacement fails and the file stays as it is. A file that is not there
// yet gets what the user's umask gives, with no more rights for its group and others than the
// file at modeFrom has, where one is named.
//
// On failure *why says why (a full disk, a read-only disk, no permission, another save that
// does not end: EWOULDBLOCK), and nothing is left behind.
bool replace(const QString& path, const NewBytes& newBytes, profile::SaveError* why,
             const QString& modeFrom = QString());

// Whether a replacement of path can go through and keep what the file carries: the folder that
// holds the file, the target's for a symbolic link, may be written, and a regular file already
// there may be written and may keep its owner and group.
bool mayReplace(const QString& path);

// The file a replacement of path writes: path itself, or the file a symbolic link points to.
QString target(const QString& path);

// The name a replacement gives its new file for the moment between naming it and renaming
// it over path. A process killed in that moment leaves one behind; the next replacement in
// the folder that holds the folder's lock removes it, as no live one can be using it then.
QString pendingNamePrefix(const QString& fileName);

// How long a replacement waits for another one in the same folder to finish.
std::chrono::milliseconds& lockWait();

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
