#pragma once

#include <QByteArray>
#include <QString>

// The launcher file is kept in the code page of the systems it was first written on, so
// that such a file can be carried over and keeps reading right. CP932 rather than plain
// Shift_JIS: its byte 5C is the backslash that paths are built from, not a yen sign.
namespace codepage {

// Characters CP932 cannot hold become '?'.
QByteArray toCp932(const QString& text);

// Each byte that does not start a valid CP932 character becomes U+FFFD; decoding goes on
// after it, so a damaged file still shows everything that is readable.
QString fromCp932(const QByteArray& bytes);

} // namespace codepage
