#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The launcher file's text is CP932, so that a list brought from another machine keeps reading
// right. CP932 rather than plain Shift_JIS: its byte 5C is the backslash that paths are built
// from, not a yen sign.
namespace codepage {

// Characters CP932 cannot hold become '?', and so do look-alikes that would read back as
// another character (U+00A5 would become the backslash of a path, U+301C a U+FF5E).
QByteArray toCp932(const QString& text);

// text with the characters that the JIS and the Windows readings of the code page place at
// different code points (U+301C WAVE DASH, which Linux input methods type, and six more) in
// their Windows form (U+FF5E FULLWIDTH TILDE), which CP932 holds. For text that is read, such
// as a title; a path changed so would name another file.
QString withWindowsForms(QString text);

// The characters of text that toCp932 turns into '?', each once, in the order they first
// appear; a character outside the BMP is one entry. Empty when text can be saved. Linear in
// the length of text.
QStringList unencodable(const QString& text);

// Each byte that does not start a valid CP932 character becomes U+FFFD; decoding goes on
// after it, so a damaged file still shows everything that is readable.
QString fromCp932(const QByteArray& bytes);

} // namespace codepage
