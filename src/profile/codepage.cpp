#include "profile/codepage.h"

#include <QSet>

#include <cerrno>
#include <cstring>
#include <iconv.h>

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

// Length of the UTF-8 sequence that starts with lead, so an unencodable character is
// replaced by one '?' and not one per byte.
size_t utf8Length(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

namespace codepage {

QByteArray toCp932(const QString& text) {
    thread_local Converter encoder("CP932", "UTF-8");
    return encoder.convert(text.toUtf8(), [](const char* rest, size_t left) {
        return Skip{qMin(left, utf8Length(static_cast<unsigned char>(*rest))), "?"};
    });
}

QString fromCp932(const QByteArray& bytes) {
    thread_local Converter decoder("UTF-8", "CP932");
    return QString::fromUtf8(decoder.convert(bytes, [](const char*, size_t) {
        return Skip{1, QByteArray("\xEF\xBF\xBD")};
    }));
}

// The code page has no shift states, so a text survives exactly when each of its characters
// does; the character-by-character search runs only for a text that does not.
QStringList unencodable(const QString& text) {
    if (fromCp932(toCp932(text)) == text)
        return {};
    QStringList lost;
    QSet<QString> seen;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString c = text.mid(i, pair ? 2 : 1);
        i += c.size();
        if (!seen.contains(c)) {
            seen.insert(c);
            if (fromCp932(toCp932(c)) != c)
                lost << c;
        }
    }
    return lost;
}

} // namespace codepage
