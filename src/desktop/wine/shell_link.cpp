#include "wine/shell_link.h"

#include "profile/codepage.h"

#include <QtEndian>

#include <optional>
#include <utility>

namespace {

constexpr quint32 headerSize = 0x4C;
// Holds zero bytes, so its length cannot be found by looking for the end of the string; the caller
// passes 16.
constexpr char linkClassId[] = "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46";

// The link's flags: which optional parts follow the header.
constexpr quint32 hasTargetIdList = 0x1;
constexpr quint32 hasLinkInfo = 0x2;
constexpr quint32 hasName = 0x4;
constexpr quint32 hasRelativePath = 0x8;
constexpr quint32 hasWorkingFolder = 0x10;
constexpr quint32 hasArguments = 0x20;
constexpr quint32 hasIconLocation = 0x40;
constexpr quint32 isUnicode = 0x80;
constexpr quint32 forceNoLinkInfo = 0x100;

// The link information's flags.
constexpr quint32 hasLocalBasePath = 0x1;
constexpr quint32 hasNetworkLink = 0x2;

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    std::optional<quint32> u32(qsizetype at) const {
        if (at < 0 || at + 4 > m_bytes.size())
            return std::nullopt;
        return qFromLittleEndian<quint32>(m_bytes.constData() + at);
    }
    std::optional<quint16> u16(qsizetype at) const {
        if (at < 0 || at + 2 > m_bytes.size())
            return std::nullopt;
        return qFromLittleEndian<quint16>(m_bytes.constData() + at);
    }
    // An 8-bit string ending in a zero byte, within [at, end).
    std::optional<QString> codePageString(qsizetype at, qsizetype end) const {
        end = qMin(end, m_bytes.size());
        if (at < 0 || at >= end)
            return std::nullopt;
        const qsizetype zero = m_bytes.indexOf('\0', at);
        if (zero < 0 || zero >= end)
            return std::nullopt;
        return codepage::fromCp932(m_bytes.mid(at, zero - at));
    }
    // A UTF-16 string ending in a zero unit, within [at, end).
    std::optional<QString> unicodeString(qsizetype at, qsizetype end) const {
        end = qMin(end, m_bytes.size());
        QString text;
        for (qsizetype i = at; i >= 0 && i + 2 <= end; i += 2) {
            const quint16 unit = *u16(i);
            if (unit == 0)
                return text;
            text += QChar(unit);
        }
        return std::nullopt;
    }
    qsizetype size() const { return m_bytes.size(); }
    bool holds(qsizetype at, const char* bytes, qsizetype size) const {
        return at >= 0 && at + size <= m_bytes.size() &&
               QByteArrayView(m_bytes).sliced(at, size) == QByteArrayView(bytes, size);
    }

private:
    // A reference, not a copy: the bytes must outlive the reader.
    const QByteArray& m_bytes;
};

// The target as the link information spells it, from its local base path or network share.
QString linkInfoTarget(const Reader& r, qsizetype at) {
    const auto size = r.u32(at);
    const auto header = r.u32(at + 4);
    const auto flags = r.u32(at + 8);
    const auto localOffset = r.u32(at + 16);
    const auto networkOffset = r.u32(at + 20);
    const auto suffixOffset = r.u32(at + 24);
    if (!size || !header || !flags || !localOffset || !networkOffset || !suffixOffset)
        return {};
    const qsizetype end = at + *size;
    // Cut short, its texts may end early and name another file: a share for a program on it.
    if (end > r.size())
        return {};
    // A header of 0x24 bytes or more also gives the two texts in UTF-16.
    const bool unicode = *header >= 0x24;
    const auto text = [&](std::optional<quint32> unicodeOffset, quint32 offset) {
        if (unicode && unicodeOffset && *unicodeOffset)
            return r.unicodeString(at + *unicodeOffset, end);
        return r.codePageString(at + offset, end);
    };
    const std::optional<QString> suffix = text(r.u32(at + 32), *suffixOffset);
    if (!suffix)
        return {};
    if (*flags & hasLocalBasePath) {
        const std::optional<QString> base = text(r.u32(at + 28), *localOffset);
        if (base && !base->isEmpty())
            return *base + *suffix;
    }
    if (*flags & hasNetworkLink) {
        const qsizetype network = at + *networkOffset;
        const auto netNameOffset = r.u32(network + 8);
        const auto networkSize = r.u32(network);
        if (!netNameOffset || !networkSize)
            return {};
        const std::optional<QString> share =
            r.codePageString(network + *netNameOffset, network + *networkSize);
        if (share && !share->isEmpty())
            return *share + QLatin1Char('\\') + *suffix;
    }
    return {};
}

// The strings that follow in a fixed order, each a count of characters and the characters; a
// string cut short ends the reading, and what was read before it stays.
// False when a string ends past the file's end: the file was cut, and its target is unsure.
bool readStrings(const Reader& r, const QByteArray& bytes, quint32 flags, qsizetype at,
                 ShellLink& link) {
    const qsizetype unit = (flags & isUnicode) ? 2 : 1;
    QString name;
    const std::pair<quint32, QString*> parts[] = {{hasName, &name},
                                                  {hasRelativePath, &link.relativePath},
                                                  {hasWorkingFolder, &link.workingFolder},
                                                  {hasArguments, &link.arguments},
                                                  {hasIconLocation, &link.iconLocation}};
    for (const auto& [part, text] : parts) {
        if (!(flags & part))
            continue;
        const auto count = r.u16(at);
        if (!count || at + 2 + *count * unit > bytes.size())
            return false;
        if (unit == 1) {
            *text = codepage::fromCp932(bytes.mid(at + 2, *count));
        } else {
            for (qsizetype i = 0; i < *count; ++i)
                *text += QChar(*r.u16(at + 2 + 2 * i));
        }
        at += 2 + *count * unit;
    }
    return true;
}

} // namespace

namespace wine {

ShellLink readShellLink(const QByteArray& bytes) {
    const Reader r(bytes);
    if (r.u32(0) != headerSize || !r.holds(4, linkClassId, 16))
        return {};
    const auto flags = r.u32(0x14);
    const auto iconIndex = r.u32(0x38);
    if (!flags || !iconIndex)
        return {};
    qsizetype at = headerSize;
    if (*flags & hasTargetIdList) {
        const auto idListSize = r.u16(at);
        if (!idListSize)
            return {};
        at += 2 + *idListSize;
    }
    ShellLink link;
    link.iconIndex = qint32(*iconIndex);
    if ((*flags & hasLinkInfo) && !(*flags & forceNoLinkInfo)) {
        const auto infoSize = r.u32(at);
        if (!infoSize)
            return {};
        link.targetPath = linkInfoTarget(r, at);
        at += *infoSize;
    } else if (*flags & hasLinkInfo) {
        const auto infoSize = r.u32(at);
        at += infoSize.value_or(0);
    }
    if (!readStrings(r, bytes, *flags, at, link))
        return {};
    return link;
}

} // namespace wine
