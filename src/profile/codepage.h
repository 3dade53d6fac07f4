#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The launcher file is kept in the code page of the systems it was first written on, so
// that such a file can be carried over and keeps reading right. CP932 rather than plain
// Shift_JIS: its byte 5C is the backslash that paths are built from, not a yen sign.
namespace codepage {

// Characters CP932 cannot hold become '?', or a look-alike that reads back as another
// character (U+00A5 becomes a backslash, U+301C reads back as U+FF5E).
QByteArray toCp932(const QString& text);

// The characters of text that toCp932 would lose or change, each once, in the order they
// first appear; a character outside the BMP is one entry. Empty when text survives whole.
QStringList unencodable(const QString& text);

// Each byte that does not start a valid CP932 character becomes U+FFFD; decoding goes on
// after it, so a damaged file still shows everything that is readable.
QString fromCp932(const QByteArray& bytes);

} // namespace codepage
