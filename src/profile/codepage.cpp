#include "profile/codepage.h"

#include <QSet>

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace {

// The descriptors are opened once per thread: the launcher converts some fifty strings each
// time it is shown, and opening a converter costs far more than using one.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; badInput is called with the rest of the input whenever iconv stops
    // at a sequence it cannot convert, and returns how many bytes to skip and what to emit.
    template <typename OnBad> QByteArray convert(const QByteArray& in, OnBad badInput) {
        QByteArray out;
        if (!valid())
            return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 3 + 16);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = size_t(in.size());
        size_t done = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + done;
            size_t dstLeft = size_t(out.size()) - done;
            const size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            done = size_t(dst - out.data());
            if (rc != size_t(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (a sequence cut off at the end): both are bad input here.
            const auto [skip, replacement] = badInput(src, srcLeft);
            src += skip;
            srcLeft -= skip;
            const size_t need = done + size_t(replacement.size());
            if (need > size_t(out.size()))
                out.resize(qsizetype(need) * 2);
            std::memcpy(out.data() + done, replacement.constData(), size_t(replacement.size()));
            done = need;
        }
        out.truncate(qsizetype(done));
        return out;
    }

private:
    iconv_t m_cd;
};

struct Skip {
    size_t bytes;
    QByteArray replacement;
};

// Constant, so that it is there already when another file's static decodes text.
constexpr char replacementUtf8[] = "\xEF\xBF\xBD";

QString decode(const QByteArray& bytes) {
    thread_local Converter decoder("UTF-8", "CP932");
    return QString::fromUtf8(decoder.convert(bytes, [](const char*, size_t) {
        return Skip{1, QByteArray::fromRawData(replacementUtf8, sizeof replacementUtf8 - 1)};
    }));
}

bool isLead(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Where the JIS reading of a character and the Windows reading of the same code differ only in
// the code point: input methods on Linux type the first, the code page holds the second.
struct Variant {
    char16_t jis;
    char16_t windows; // what the code page's character at that place reads as
};
constexpr std::array<Variant, 7> jisVariants{{
    {u'\u301C', u'\uFF5E'}, // WAVE DASH, code 8160
    {u'\u2016', u'\u2225'}, // DOUBLE VERTICAL LINE, code 8161
    {u'\u2212', u'\uFF0D'}, // MINUS SIGN, code 817C
    {u'\u2014', u'\u2015'}, // EM DASH, code 815C
    {u'\u00A2', u'\uFFE0'}, // CENT SIGN, code 8191
    {u'\u00A3', u'\uFFE1'}, // POUND SIGN, code 8192
    {u'\u00AC', u'\uFFE2'}, // NOT SIGN, code 81CA
}};

// The code of every character of the basic plane the code page holds: one byte below 0x100,
// two bytes above. A character is in the table only when its code reads back as the same
// character, so look-alikes such as the yen sign (saved as byte 5C, read back as a
// backslash) and the JIS variants above are not.
class EncodeTable {
public:
    static constexpr quint16 none = 0xFFFF;

    EncodeTable() {
        m_codes.fill(none);
        // Every code is decoded in one pass: each code is followed by a line feed, which no
        // second byte can be, so the decoded text splits back into one piece per code.
        QList<quint16> codes;
        QByteArray all;
        for (unsigned b = 0; b < 0x100; ++b) {
            if (b == '\n' || isLead(b))
                continue;
            codes << quint16(b);
            all.append(char(b)).append('\n');
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(lead))
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                codes << quint16(lead << 8 | trail);
                all.append(char(lead)).append(char(trail)).append('\n');
            }
        }
        const QStringList pieces = decode(all).split(u'\n');
        // Where several codes read as the same character, the encoder's own choice among them
        // is kept, so a save writes what it always wrote; it is asked in one pass too.
        QString chars;
        for (qsizetype i = 0; i < codes.size() && i < pieces.size(); ++i) {
            const QString& piece = pieces[i];
            if (piece.size() != 1 || piece[0] == QChar(0xFFFD) || piece[0].isSurrogate())
                continue;
            const char16_t u = piece[0].unicode();
            if (m_codes[u] == none) {
                m_codes[u] = codes[i];
                chars.append(piece[0]).append(u'\n');
            }
        }
        preferEncodersChoice(chars);
        m_codes[u'\n'] = '\n';
    }

    quint16 code(char16_t u) const { return m_codes[u]; }

private:
    void preferEncodersChoice(const QString& chars) {
        Converter encoder("CP932", "UTF-8");
        const QByteArray encoded = encoder.convert(chars.toUtf8(), [](const char*, size_t) {
            return Skip{1, QByteArray("?")};
        });
        const QList<QByteArray> pieces = encoded.split('\n');
        for (qsizetype i = 0; i < pieces.size() && 2 * i < chars.size(); ++i) {
            const QByteArray& p = pieces[i];
            const char16_t u = chars[2 * i].unicode();
            quint16 code = none;
            if (p.size() == 1)
                code = quint8(p[0]);
            else if (p.size() == 2)
                code = quint16(quint8(p[0]) << 8 | quint8(p[1]));
            // Only a choice that reads back as the character itself.
            if (code != none && code != m_codes[u] && decode(p) == QString(QChar(u)))
                m_codes[u] = code;
        }
    }

    std::array<quint16, 0x10000> m_codes;
};

const EncodeTable& encodeTable() {
    static const auto table = std::make_unique<EncodeTable>();
    return *table;
}

bool isAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Calls onChar(position, length, code) for each character of text: length 2 for a surrogate
// pair, code EncodeTable::none for a character the code page cannot hold.
template <typename OnChar> void forEachChar(const QString& text, OnChar onChar) {
    const EncodeTable& table = encodeTable();
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            onChar(i, 2, EncodeTable::none);
            i += 2;
            continue;
        }
        onChar(i, 1, c.isSurrogate() ? EncodeTable::none : table.code(c.unicode()));
        ++i;
    }
}

} // namespace

namespace codepage {

QByteArray toCp932(const QString& text) {
    // Names and most paths are plain ASCII, which the code page holds as it is.
    if (isAscii(text))
        return text.toLatin1();
    QByteArray out;
    out.reserve(text.size() * 2);
    forEachChar(text, [&out](qsizetype, qsizetype, quint16 code) {
        if (code == EncodeTable::none)
            out.append('?');
        else if (code > 0xFF)
            out.append(char(code >> 8)).append(char(code & 0xFF));
        else
            out.append(char(code));
    });
    return out;
}

QString fromCp932(const QByteArray& bytes) {
    return decode(bytes);
}

QString withWindowsForms(QString text) {
    for (QChar& c : text) {
        for (const Variant& v : jisVariants) {
            if (c.unicode() == v.jis)
                c = QChar(v.windows);
        }
    }
    return text;
}

QStringList unencodable(const QString& text) {
    if (isAscii(text))
        return {};
    QStringList lost;
    QSet<QString> seen;
    forEachChar(text, [&](qsizetype i, qsizetype length, quint16 code) {
        if (code != EncodeTable::none)
            return;
        const QString c = text.mid(i, length);
        if (!seen.contains(c)) {
            seen.insert(c);
            lost << c;
        }
    });
    return lost;
}

} // namespace codepage
