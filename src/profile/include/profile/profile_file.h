#pragma once

#include "profile/save_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Reading and writing keys of a profile (INI) file: lines end at LF, CRLF or a lone CR; section and
// key names match regardless of ASCII case; a '[' line opens a section only when ']' closes it; any
// other line that is no comment is a key, with an empty value when it has no '='; blanks
// around names and values do not count, a value may be wrapped in quotes, the first of
// duplicate sections or keys wins, and a write leaves every other byte of the file as it was.
namespace profile {

// The byte-level rules, on a whole file held in memory. Everything is CP932 bytes.
// A value is returned whole, up to the first NUL byte if it holds one.
QByteArray readValue(const QByteArray& file, const QByteArray& section, const QByteArray& key);

// The values of several keys of one section, each as readValue gives it, from a single pass
// over the file: reading every entry of a huge file costs one scan, not one per key. With
// longest not negative, each value is cut to at most that many bytes.
QList<QByteArray> readValues(const QByteArray& file, const QByteArray& section,
                             const QList<QByteArray>& keys, qsizetype longest = -1);

// The file with key set to value. An existing key has its value replaced on its own line; a
// new key goes after the last key of the section; a new section goes at the end of the file.
// A value that would not read back as given (blanks at its ends, outer quotes) is quoted;
// line breaks in it become spaces and it ends at a NUL byte, so it can never add lines.
QByteArray writeValue(const QByteArray& file, const QByteArray& section, const QByteArray& key,
                      const QByteArray& value);

// A missing or unreadable file reads as "", and so does anything that is not a regular file
// (a FIFO, a device), which is never opened.
QString readString(const QString& path, const QString& section, const QString& key);

// readValues on the file at path; every value is "" when readString would give "". With
// longest not negative, each value is cut to at most that many characters, and only what is
// kept is decoded, so that a value of a hundred megabytes costs what its first characters do.
QStringList readStrings(const QString& path, const QString& section, const QStringList& keys,
                        qsizetype longest = -1);

// Replaces the file in one step (a new file beside it, synced and renamed over it), creating
// missing folders on the way. A file in a folder that cannot be written is refused rather
// than written in place, where a crash or a full disk would tear it. Nothing is written when
// section, key or value holds a character the file's code page cannot hold, when something
// other than a regular file is in the file's place, or when the file has no such section and
// is written in another encoding (it starts with a UTF-8 or UTF-16 byte-order mark), which
// the new section would not be. On failure the old file is untouched and *error says why.
bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value, SaveError* error = nullptr);

// A key and what a save gives it; no value leaves the key's bytes as the file has them, and
// adds the key with an empty value where it is missing.
using KeyValue = std::pair<QString, std::optional<QString>>;

// writeString for several keys of one section, in one replacement of the file: it ends up
// with all of them or, on failure, as it was. Its bytes are those that writeString for each
// key in turn would leave. The file is read under the lock its replacement holds, so that
// programs saving one file at once each keep the other's changes. With startFrom given, a path
// that does not exist yet starts as a copy of that file, every byte of it kept, instead of
// empty, and others get no more rights to the copy than they have to startFrom.
bool writeStrings(const QString& path, const QString& section, const QList<KeyValue>& keyValues,
                  SaveError* error = nullptr, const QString& startFrom = QString());

} // namespace profile
