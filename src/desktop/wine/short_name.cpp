/*
 * Decides whether a name has the form of a numbered 8.3 short name, and whether a given long name
 * could have produced it. The long name is reduced to short form in CP932 bytes and compared with
 * what stands before the tilde, and the extensions likewise. The number itself is not compared, so
 * several long names may fit one short name.
 */
#include "wine/short_name.h"

#include "profile/codepage.h"

#include <QByteArray>

namespace {

// What a short name may not hold, where a long one may: each became "_".
constexpr char replaced[] = "+,;=[]";

bool isLeadByte(uchar b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The first bytes of `bytes`, at most `count`, without cutting a two-byte letter in half.
QByteArray leading(const QByteArray& bytes, qsizetype count) {
    qsizetype end = 0;
    while (end < bytes.size()) {
        const qsizetype next = end + (isLeadByte(uchar(bytes[end])) ? 2 : 1);
        // With five single bytes before a two-byte letter and a count of 6, next would be 7, so
        // five bytes are kept.
        if (next > count)
            break;
        end = next;
    }
    return bytes.left(end);
}

// Upper case as the short names have it: the letters a to z only.
QByteArray shortForm(const QString& text) {
    QByteArray bytes = codepage::toCp932(text);
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A second byte can equal "[" or a small letter, so the pair is copied whole, past the
        // replacements below.
        if (isLeadByte(uchar(c)) && i + 1 < bytes.size()) {
            out += c;
            out += bytes[++i];
        } else if (c != ' ' && c != '.') {
            out += QByteArray(replaced).contains(c) ? '_'
                   : (c >= 'a' && c <= 'z')         ? char(c - 'a' + 'A')
                                                    : c;
        }
    }
    return out;
}

struct Parts {
    QString base;
    QString extension;
};

Parts split(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension.
    if (dot <= 0)
        return {name, {}};
    return {name.left(dot), name.mid(dot + 1)};
}

// True for a name that already fits 8.3 in either case of letters; mayBeShortNameOf then refuses
// it, as it needs no numbered name.
bool isPlainShortName(const QString& name) {
    const Parts parts = split(name);
    const QByteArray base = codepage::toCp932(parts.base);
    const QByteArray extension = codepage::toCp932(parts.extension);
    const auto plain = [](const QByteArray& b) {
        for (const char c : b) {
            if (c == ' ' || c == '.' || QByteArray(replaced).contains(c))
                return false;
        }
        return true;
    };
    return !base.isEmpty() && base.size() <= 8 && extension.size() <= 3 && plain(base) &&
           plain(extension);
}

} // namespace

namespace wine {

bool isShortName(const QString& name) {
    const Parts parts = split(name);
    const qsizetype tilde = parts.base.lastIndexOf(QLatin1Char('~'));
    // Refuses no tilde, nothing before it ("~1") and nothing after it ("A~"), so the digit read at
    // tilde + 1 below exists.
    if (tilde < 1 || tilde == parts.base.size() - 1 || parts.extension.size() > 3)
        return false;
    for (const QChar c : parts.base.mid(tilde + 1)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return codepage::toCp932(parts.base).size() <= 8 && parts.base[tilde + 1] != QLatin1Char('0');
}

bool mayBeShortNameOf(const QString& shortName, const QString& longName) {
    if (!isShortName(shortName) || isPlainShortName(longName))
        return false;
    const Parts given = split(shortName);
    const qsizetype tilde = given.base.lastIndexOf(QLatin1Char('~'));
    const QByteArray basis = codepage::toCp932(given.base.left(tilde)).toUpper();
    // Bytes left for the letters once the tilde and digits are counted: 6 for "PROGRA~1", 5 for
    // "PROGR~10". "Program Files" becomes "PROGRAMFILES", cut to "PROGRA", which matches the
    // first. A shorter basis must match the whole reduced name: "AB~1" fits "a b.txt".
    const qsizetype room = 8 - (given.base.size() - tilde);
    const Parts parts = split(longName);
    return leading(shortForm(parts.base), room) == basis &&
           leading(shortForm(parts.extension), 3) == codepage::toCp932(given.extension).toUpper();
}

} // namespace wine
