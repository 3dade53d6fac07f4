#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QFile;

// Files an entry names, opened for their icons. Any name may lead to a FIFO, which blocks
// whoever opens it until a writer comes, or to a device such as /dev/zero, which never ends:
// only regular files are read, and the check is made on the file opened, without waiting.
namespace icons {

// `path`, after its links, opened for reading when it is a regular file; null otherwise.
std::unique_ptr<QFile> openRegular(const QString& path);

// The bytes of the regular file at `path`, when it holds at most `most` of them.
std::optional<QByteArray> readRegular(const QString& path, qint64 most);

} // namespace icons
