#include "profile/profile_file.h"

#include "profile/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace {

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

enum class Kind { Blank, Comment, Section, Key, Other };

struct Line {
    qsizetype begin = 0;
    qsizetype contentEnd = 0; // before the line's own CRLF or LF
    qsizetype end = 0;        // after it
    Kind kind = Kind::Blank;
    Span name;         // of the section or key
    qsizetype eq = -1; // the key's '='

    bool endsWithNewline(const char* d) const { return end > contentEnd && d[end - 1] == '\n'; }
};

void classify(const char* d, Line& line) {
    const Span s = trimmed(d, {line.begin, line.contentEnd});
    if (s.size() == 0) {
        line.kind = Kind::Blank;
    } else if (d[s.begin] == ';') {
        line.kind = Kind::Comment;
    } else if (d[s.begin] == '[') {
        line.kind = Kind::Section;
        const Span inside{s.begin + 1, s.end};
        line.name = trimmed(d, {inside.begin, find(d, inside, ']')});
    } else {
        line.eq = find(d, s, '=');
        line.kind = line.eq == s.end ? Kind::Other : Kind::Key;
        line.name = trimmed(d, {s.begin, line.eq});
    }
}

Line lineAt(const char* d, qsizetype begin, qsizetype size) {
    Line line;
    line.begin = begin;
    const void* nl = std::memchr(d + begin, '\n', size_t(size - begin));
    line.contentEnd = nl ? static_cast<const char*>(nl) - d : size;
    line.end = nl ? line.contentEnd + 1 : size;
    if (line.contentEnd > begin && d[line.contentEnd - 1] == '\r')
        --line.contentEnd;
    classify(d, line);
    return line;
}

struct Place {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine;
    Line lastOfSection; // its last key line, or its header when it has no keys
};

Place locate(const QByteArray& file, const QByteArray& section, const QByteArray& key) {
    const char* d = file.constData();
    Place place;
    bool inSection = false;
    for (qsizetype pos = 0; pos < file.size();) {
        const Line line = lineAt(d, pos, file.size());
        pos = line.end;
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
    const qsizetype nl = file.indexOf('\n');
    if (nl == 0 || (nl > 0 && file.at(nl - 1) != '\r'))
        return "\n";
    return "\r\n";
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
    if (!after.endsWithNewline(d))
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
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += ending;
    out += '[' + section + ']' + ending + keyLine + ending;
    return out;
}

QByteArray valueOf(const char* d, const Line& keyLine) {
    Span v = trimmed(d, {keyLine.eq + 1, keyLine.contentEnd});
    if (v.size() >= 2 && isQuote(d[v.begin]) && d[v.end - 1] == d[v.begin]) {
        ++v.begin;
        --v.end;
    }
    QByteArray value(d + v.begin, v.size());
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0)
        value.truncate(nul);
    return value;
}

// A character the reader cannot see for what it is goes by its code.
QString shown(const QString& c) {
    const char32_t u = c.size() == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : c[0].unicode();
    if (QChar::isPrint(u) && !QChar::isSpace(u))
        return QStringLiteral("「%1」").arg(c);
    return QStringLiteral("「U+%1」").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
}

// Why texts cannot go into the file, or "" when they can: a character the code page cannot
// hold would be saved as another one, and a path saved so opens the wrong file.
QString unsavable(const QStringList& texts) {
    QStringList lost;
    for (const QString& text : texts) {
        for (const QString& c : codepage::unencodable(text)) {
            if (!lost.contains(c))
                lost << c;
        }
    }
    if (lost.isEmpty())
        return {};
    constexpr qsizetype named = 5;
    QString names;
    for (qsizetype i = 0; i < qMin(named, lost.size()); ++i)
        names += shown(lost[i]);
    if (lost.size() > named)
        names += QStringLiteral("など");
    return names + QStringLiteral("はこのファイルの文字コード（シフトJIS）で保存できません");
}

// Only a regular file, or a link to one, is ever opened: opening a FIFO waits for a writer,
// and a device such as /dev/zero never ends.
bool openRegular(QFile& file) {
    return QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly);
}

// The reasons are for the user, who is told the file's path beside them: the system's own
// words follow in brackets, unless they name the file again.
QString withSystemText(const QString& reason, const QFileDevice& device, const QString& path) {
    const QString system = device.errorString();
    if (device.error() == QFileDevice::NoError || system.contains(QFileInfo(path).fileName()))
        return reason;
    return reason + QStringLiteral("（") + system + QStringLiteral("）");
}

QString saveFailure(QFileDevice::FileError error) {
    switch (error) {
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return QStringLiteral("書き込みが許可されていません");
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
        return QStringLiteral("ディスクに書き込めませんでした（空きがないかもしれません）");
    case QFileDevice::RenameError:
        return QStringLiteral("保存したファイルを置き換えられませんでした");
    default:
        return QStringLiteral("保存できませんでした");
    }
}

// What the file holds now, to be changed and saved; a missing file holds nothing.
bool readForWriting(const QString& path, QByteArray* bytes, QString* why) {
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    // Never replace what we could not read: a file's entries would be lost, and anything
    // else is not ours to replace.
    if (info.isDir()) {
        *why = QStringLiteral("同じ名前のフォルダーがあります");
        return false;
    }
    if (!info.isFile()) {
        *why = QStringLiteral("通常のファイルではないため、上書きしません");
        return false;
    }
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly)) {
        *why = withSystemText(QStringLiteral("ファイルを読めないため、上書きしません"), existing,
                              path);
        return false;
    }
    *bytes = existing.readAll();
    return true;
}

// Replaces the file in one step, so that it holds either all of bytes or what it held.
// The one exception: a file that may be written in a folder that may not (the launcher file
// stays beside the program whenever it is there) leaves no room for the new file, so it is
// written in place; a failure half-way then loses what it held, but otherwise no save could
// ever succeed there.
bool save(const QString& path, const QByteArray& bytes, QString* why) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *why = QStringLiteral("保存先のフォルダーを作れませんでした");
        return false;
    }
    if (info.exists() && !info.isWritable()) {
        *why = QStringLiteral("書き込みが許可されていません");
        return false;
    }
    QSaveFile out(path);
    out.setDirectWriteFallback(true);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    *why = withSystemText(saveFailure(out.error()), out, path);
    out.cancelWriting();
    return false;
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
                             const QList<QByteArray>& keys) {
    QList<QByteArray> values(keys.size());
    QList<bool> found(keys.size(), false);
    qsizetype missing = keys.size();
    const char* d = file.constData();
    bool inSection = false;
    for (qsizetype pos = 0; pos < file.size() && missing > 0;) {
        const Line line = lineAt(d, pos, file.size());
        pos = line.end;
        if (line.kind == Kind::Section) {
            if (inSection)
                break;
            inSection = sameName(d, line.name, section);
        } else if (inSection && line.kind == Kind::Key) {
            for (qsizetype k = 0; k < keys.size(); ++k) {
                if (!found[k] && sameName(d, line.name, keys[k])) {
                    values[k] = valueOf(d, line);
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

    // The key's own spelling and the blanks around its '=' stay as the file had them.
    const char* d = file.constData();
    const Line& line = place.keyLine;
    qsizetype start = line.eq + 1;
    while (start < line.contentEnd && isBlank(d[start]))
        ++start;
    QByteArray out;
    out.reserve(file.size() + v.size());
    out.append(d, start).append(v).append(d + line.contentEnd, file.size() - line.contentEnd);
    return out;
}

QString readString(const QString& path, const QString& section, const QString& key) {
    QFile file(path);
    if (!openRegular(file))
        return {};
    return codepage::fromCp932(
        readValue(file.readAll(), codepage::toCp932(section), codepage::toCp932(key)));
}

QStringList readStrings(const QString& path, const QString& section, const QStringList& keys) {
    QList<QByteArray> rawKeys;
    rawKeys.reserve(keys.size());
    for (const QString& key : keys)
        rawKeys << codepage::toCp932(key);
    QFile file(path);
    const QList<QByteArray> values = readValues(openRegular(file) ? file.readAll() : QByteArray(),
                                                codepage::toCp932(section), rawKeys);
    QStringList strings;
    strings.reserve(values.size());
    for (const QByteArray& value : values)
        strings << codepage::fromCp932(value);
    return strings;
}

bool writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value, QString* error) {
    return writeStrings(path, section, {{key, value}}, error);
}

bool writeStrings(const QString& path, const QString& section,
                  const QList<std::pair<QString, QString>>& keyValues, QString* error) {
    QStringList texts{section};
    for (const auto& [key, value] : keyValues)
        texts << key << value;
    QString why = unsavable(texts);
    QByteArray bytes;
    if (why.isEmpty() && readForWriting(path, &bytes, &why)) {
        const QByteArray rawSection = codepage::toCp932(section);
        for (const auto& [key, value] : keyValues)
            bytes = writeValue(bytes, rawSection, codepage::toCp932(key), codepage::toCp932(value));
        if (save(path, bytes, &why))
            return true;
    }
    if (error)
        *error = why;
    return false;
}

} // namespace profile
