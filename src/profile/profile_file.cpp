#include "profile/profile_file.h"

#include "profile/codepage.h"
#include "profile/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

using profile::SaveError;

// The file is scanned once, line by line, keeping only the positions that matter, so that a
// huge or damaged file costs time in proportion to its size and no memory beyond its copy.

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool isQuote(char c) {
    return c == '"' || c == '\'';
}

bool isLead(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
}

bool isTrail(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x40 && u <= 0x7E) || (u >= 0x80 && u <= 0xFC);
}

char foldCase(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// A second byte of a CP932 character may be '[', ']', '\' or an ASCII letter, so a scan
// steps over whole characters. A lead byte without a valid second byte stands alone, so that
// damaged text cannot swallow a following '=' or ']'.
qsizetype charLength(const char* d, qsizetype i, qsizetype end) {
    return isLead(d[i]) && i + 1 < end && isTrail(d[i + 1]) ? 2 : 1;
}

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype size() const { return end - begin; }
};

Span trimmed(const char* d, Span s) {
    while (s.begin < s.end && isBlank(d[s.begin]))
        ++s.begin;
    while (s.end > s.begin && isBlank(d[s.end - 1]))
        --s.end;
    return s;
}

// Position of the first character c in s, or s.end.
qsizetype find(const char* d, Span s, char c) {
    for (qsizetype i = s.begin; i < s.end; i += charLength(d, i, s.end)) {
        if (d[i] == c)
            return i;
    }
    return s.end;
}

bool sameName(const char* d, Span s, const QByteArray& name) {
    if (s.size() != name.size())
        return false;
    const char* a = d + s.begin;
    const char* b = name.constData();
    for (qsizetype i = 0; i < s.size();) {
        if (charLength(a, i, s.size()) == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            i += 2;
        } else {
            if (foldCase(a[i]) != foldCase(b[i]))
                return false;
            ++i;
        }
    }
    return true;
}

enum class Kind { Blank, Comment, Section, Key };

struct Line {
    qsizetype begin = 0;
    qsizetype contentEnd = 0; // before the line's own CRLF, LF or lone CR
    qsizetype end = 0;        // after it
    Kind kind = Kind::Blank;
    Span name;         // of the section or key
    qsizetype eq = -1; // the key's '=', or -1 for a key line without one

    bool endsWithNewline() const { return end > contentEnd; }
};

// A line that starts with '[' opens a section only when a ']' closes its name; any other line
// with something on it is a key, and a key without '=' has an empty value.
void classify(const char* d, Line& line) {
    const Span s = trimmed(d, {line.begin, line.contentEnd});
    line.kind = Kind::Key;
    if (s.size() == 0) {
        line.kind = Kind::Blank;
    } else if (d[s.begin] == ';') {
        line.kind = Kind::Comment;
    } else if (d[s.begin] == '[') {
        const Span inside{s.begin + 1, s.end};
        const qsizetype close = find(d, inside, ']');
        if (close < s.end) {
            line.kind = Kind::Section;
            line.name = trimmed(d, {inside.begin, close});
        }
    }
    if (line.kind != Kind::Key)
        return;
    const qsizetype eq = find(d, s, '=');
    line.eq = eq < s.end ? eq : -1;
    line.name = trimmed(d, {s.begin, eq});
}

// The file's lines in order. A line ends at LF, CRLF or a CR on its own, as editors of every
// age have written them. The next LF and CR are each searched for once and remembered, so a
// file whose lines all end the other way is still read in one pass.
class Lines {
public:
    explicit Lines(const QByteArray& file) : m_d(file.constData()), m_size(file.size()) {}

    bool atEnd() const { return m_pos >= m_size; }
    const char* data() const { return m_d; }

    Line next() {
        Line line;
        line.begin = m_pos;
        const qsizetype lf = nextOf('\n', m_lf);
        const qsizetype cr = nextOf('\r', m_cr);
        if (cr < lf) {
            line.contentEnd = cr;
            line.end = cr + 1 == lf && lf < m_size ? lf + 1 : cr + 1;
        } else {
            line.contentEnd = lf;
            line.end = lf < m_size ? lf + 1 : m_size;
        }
        m_pos = line.end;
        classify(m_d, line);
        return line;
    }

private:
    qsizetype nextOf(char c, qsizetype& cached) const {
        if (cached < m_pos) {
            const void* found = std::memchr(m_d + m_pos, c, size_t(m_size - m_pos));
            cached = found ? static_cast<const char*>(found) - m_d : m_size;
        }
        return cached;
    }

    const char* m_d;
    qsizetype m_size;
    qsizetype m_pos = 0;
    qsizetype m_lf = -1;
    qsizetype m_cr = -1;
};

struct Place {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine;
    Line lastOfSection; // its last key line, or its header when it has no keys
};

Place locate(const QByteArray& file, const QByteArray& section, const QByteArray& key) {
    Lines lines(file);
    const char* d = lines.data();
    Place place;
    bool inSection = false;
    while (!lines.atEnd()) {
        const Line line = lines.next();
        if (line.kind == Kind::Section) {
            if (inSection)
                break;
            if (sameName(d, line.name, section)) {
                place.sectionFound = inSection = true;
                place.lastOfSection = line;
            }
        } else if (inSection && line.kind == Kind::Key) {
            if (sameName(d, line.name, key)) {
                place.keyFound = true;
                place.keyLine = line;
                break;
            }
            place.lastOfSection = line;
        }
    }
    return place;
}

// The line ending new lines take: that of the file's first line, CRLF for a file without one.
QByteArray fileLineEnding(const QByteArray& file) {
    if (file.isEmpty())
        return "\r\n";
    const Line first = Lines(file).next();
    if (!first.endsWithNewline())
        return "\r\n";
    return file.mid(first.contentEnd, first.end - first.contentEnd);
}

QByteArray storable(const QByteArray& value) {
    QByteArray v = value;
    const qsizetype nul = v.indexOf('\0');
    if (nul >= 0)
        v.truncate(nul);
    v.replace('\r', ' ').replace('\n', ' ');
    const bool changedOnReading =
        !v.isEmpty() && (isBlank(v.front()) || isBlank(v.back()) ||
                         (v.size() >= 2 && isQuote(v.front()) && v.back() == v.front()));
    return changedOnReading ? '"' + v + '"' : v;
}

QByteArray withNewKey(const QByteArray& file, const Place& place, const QByteArray& keyLine) {
    const char* d = file.constData();
    const Line& after = place.lastOfSection;
    if (!after.endsWithNewline())
        return file + fileLineEnding(file) + keyLine;
    const QByteArray ending = file.mid(after.contentEnd, after.end - after.contentEnd);
    QByteArray out;
    out.reserve(file.size() + keyLine.size() + ending.size());
    out.append(d, after.end).append(keyLine).append(ending);
    out.append(d + after.end, file.size() - after.end);
    return out;
}

QByteArray withNewSection(const QByteArray& file, const QByteArray& section,
                          const QByteArray& keyLine) {
    const QByteArray ending = fileLineEnding(file);
    QByteArray out = file;
    if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r'))
        out += ending;
    out += '[' + section + ']' + ending + keyLine + ending;
    return out;
}

// At most longest bytes of the value when longest is not negative.
QByteArray valueOf(const char* d, const Line& keyLine, qsizetype longest = -1) {
    if (keyLine.eq < 0)
        return {};
    Span v = trimmed(d, {keyLine.eq + 1, keyLine.contentEnd});
    if (v.size() >= 2 && isQuote(d[v.begin]) && d[v.end - 1] == d[v.begin]) {
        ++v.begin;
        --v.end;
    }
    QByteArray value(d + v.begin, longest < 0 ? v.size() : qMin(v.size(), longest));
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0)
        value.truncate(nul);
    return value;
}

// The characters of texts that cannot go into the file, each once: a character the code page
// cannot hold would be saved as another one, and a path saved so opens the wrong file.
QStringList unsavable(const QStringList& texts) {
    QStringList lost;
    QSet<QString> seen;
    for (const QString& text : texts) {
        for (const QString& c : codepage::unencodable(text)) {
            if (!seen.contains(c)) {
                seen.insert(c);
                lost << c;
            }
        }
    }
    return lost;
}

// Only a regular file, or a link to one, is ever opened: opening a FIFO waits for a writer,
// and a device such as /dev/zero never ends.
bool openRegular(QFile& file) {
    return QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly);
}

// The bytes of a file that is read and not changed. A large one is mapped rather than
// copied, which makes reading a few entries out of a hundred megabytes take milliseconds;
// every save replaces the file by a new one, so the mapped one never changes under us.
class ReadOnlyBytes {
public:
    explicit ReadOnlyBytes(const QString& path) : m_file(path) {
        if (!openRegular(m_file))
            return;
        constexpr qint64 worthMapping = 1 << 20;
        const qint64 size = m_file.size();
        m_mapped = size > worthMapping ? m_file.map(0, size) : nullptr;
        m_bytes = m_mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(m_mapped),
                                                     qsizetype(size))
                           : m_file.readAll();
    }
    ~ReadOnlyBytes() {
        m_bytes = QByteArray();
        if (m_mapped)
            m_file.unmap(m_mapped);
    }
    ReadOnlyBytes(const ReadOnlyBytes&) = delete;
    ReadOnlyBytes& operator=(const ReadOnlyBytes&) = delete;

    const QByteArray& bytes() const { return m_bytes; }

private:
    QFile m_file;
    uchar* m_mapped = nullptr;
    QByteArray m_bytes;
};

// The system's own words on why the file cannot be read, unless they name the file again: the
// user is told its path beside them.
QString systemText(const QFileDevice& device, const QString& path) {
    const QString system = device.errorString();
    if (device.error() == QFileDevice::NoError || system.contains(QFileInfo(path).fileName()))
        return {};
    return system;
}

// What the file holds now, to be changed and saved; a missing file holds nothing.
bool readForWriting(const QString& path, QByteArray* bytes, SaveError* why) {
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    // Never replace what we could not read: a file's entries would be lost, and anything
    // else is not ours to replace.
    if (info.isDir()) {
        *why = SaveError(SaveError::Reason::folderInTheWay);
        return false;
    }
    if (!info.isFile()) {
        *why = SaveError(SaveError::Reason::notRegularFile);
        return false;
    }
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly)) {
        *why = SaveError(SaveError::Reason::unreadable);
        why->systemText = systemText(existing, path);
        return false;
    }
    *bytes = existing.readAll();
    return true;
}

// Where the file says its text is not in the code page, or "": such a file shows none of its
// entries, and what a save adds to it would be in another encoding than the rest.
QString foreignEncoding(const QByteArray& file) {
    if (file.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16");
    return {};
}

// The file with key added empty, or as it is where it has the key already.
QByteArray withKey(const QByteArray& file, const QByteArray& section, const QByteArray& key) {
    return locate(file, section, key).keyFound ? file : profile::writeValue(file, section, key, {});
}

// Where the new file can go at all. A file that may be written in a folder that may not leaves
// no room for a new file beside it, and writing it in place could leave it torn: such a file is
// refused, and its owner saves elsewhere.
bool mayWrite(const QString& path, SaveError* why) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *why = SaveError(SaveError::Reason::noFolder);
        return false;
    }
    // A file its owner made read-only stays as it is, although its folder would let it go.
    if (info.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0) {
        *why = SaveError(SaveError::Reason::system, errno);
        return false;
    }
    return true;
}

} // namespace

namespace profile {

QByteArray readValue(const QByteArray& file, const QByteArray& section, const QByteArray& key) {
    const Place place = locate(file, section, key);
    if (!place.keyFound)
        return {};
    return valueOf(file.constData(), place.keyLine);
}

QList<QByteArray> readValues(const QByteArray& file, const QByteArray& section,
                             const QList<QByteArray>& keys, qsizetype longest) {
    QList<QByteArray> values(keys.size());
    QList<bool> found(keys.size(), false);
    qsizetype missing = keys.size();
    Lines lines(file);
    const char* d = lines.data();
    bool inSection = false;
    while (!lines.atEnd() && missing > 0) {
        const Line line = lines.next();
        if (line.kind == Kind::Section) {
            if (inSection)
                break;
            inSection = sameName(d, line.name, section);
        } else if (inSection && line.kind == Kind::Key) {
            for (qsizetype k = 0; k < keys.size(); ++k) {
                if (!found[k] && sameName(d, line.name, keys[k])) {
                    values[k] = valueOf(d, line, longest);
                    found[k] = true;
                    --missing;
                }
            }
        }
    }
    return values;
}

QByteArray writeValue(const QByteArray& file, const QByteArray& section, const QByteArray& key,
                      const QByteArray& value) {
    const Place place = locate(file, section, key);
    const QByteArray v = storable(value);
    if (!place.sectionFound)
        return withNewSection(file, section, key + '=' + v);
    if (!place.keyFound)
        return withNewKey(file, place, key + '=' + v);

    // The key's own spelling and the blanks around its '=' stay as the file had them; a key
    // line that has no '=' gets one after its name.
    const char* d = file.constData();
    const Line& line = place.keyLine;
    if (line.eq < 0) {
        QByteArray out;
        out.reserve(file.size() + v.size() + 1);
        out.append(d, line.name.end).append('=').append(v);
        out.append(d + line.contentEnd, file.size() - line.contentEnd);
        return out;
    }
    qsizetype start = line.eq + 1;
    while (start < line.contentEnd && isBlank(d[start]))
        ++start;
    QByteArray out;
    out.reserve(file.size() + v.size());
    out.append(d, start).append(v).append(d + line.contentEnd, file.size() - line.contentEnd);
    return out;
}

QString readString(const QString& path, const QString& section, const QString& key) {
    const ReadOnlyBytes file(path);
    return codepage::fromCp932(
        readValue(file.bytes(), codepage::toCp932(section), codepage::toCp932(key)));
}

QStringList readStrings(const QString& path, const QString& section, const QStringList& keys,
                        qsizetype longest) {
    QList<QByteArray> rawKeys;
    rawKeys.reserve(keys.size());
    for (const QString& key : keys)
        rawKeys << codepage::toCp932(key);
    // A character takes one or two bytes; two more make sure that a character cut in half at
    // the end falls beyond the characters kept.
    const qsizetype longestBytes = longest < 0 ? -1 : 2 * longest + 2;
    const ReadOnlyBytes file(path);
    const QList<QByteArray> values =
        readValues(file.bytes(), codepage::toCp932(section), rawKeys, longestBytes);
    QStringList strings;
    strings.reserve(values.size());
    for (const QByteArray& value : values) {
        QString text = codepage::fromCp932(value);
        if (longest >= 0)
            text.truncate(longest);
        strings << text;
    }
    return strings;
}

bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value, SaveError* error) {
    return writeStrings(path, section, {{key, value}}, error);
}

bool writeStrings(const QString& path, const QString& section, const QList<KeyValue>& keyValues,
                  SaveError* error, const QString& startFrom) {
    QStringList texts{section};
    for (const auto& [key, value] : keyValues)
        texts << key << value.value_or(QString());
    SaveError why;
    if (QStringList lost = unsavable(texts); !lost.isEmpty()) {
        why = SaveError(SaveError::Reason::unencodable);
        why.characters = std::move(lost);
    }
    const auto change = [&](QByteArray* bytes, SaveError* why) {
        // Read only now, under the lock: another program may have saved since the entries were
        // shown, and its change must stay.
        const QString base = startFrom.isEmpty() || QFileInfo::exists(path) ? path : startFrom;
        if (!readForWriting(base, bytes, why))
            return false;
        const QByteArray rawSection = codepage::toCp932(section);
        const QString encoding = foreignEncoding(*bytes);
        if (!encoding.isEmpty() && !locate(*bytes, rawSection, {}).sectionFound) {
            *why = SaveError(SaveError::Reason::foreignEncoding);
            why->encoding = encoding;
            why->section = section;
            return false;
        }
        for (const auto& [key, value] : keyValues) {
            const QByteArray rawKey = codepage::toCp932(key);
            *bytes = value ? writeValue(*bytes, rawSection, rawKey, codepage::toCp932(*value))
                           : withKey(*bytes, rawSection, rawKey);
        }
        return true;
    };
    if (why.reason == SaveError::Reason::none && mayWrite(path, &why) &&
        filereplace::replace(path, change, &why, startFrom))
        return true;
    if (error)
        *error = why;
    return false;
}

} // namespace profile
