// Throws bytes at the launcher file's reader and writer. Reading must survive any bytes, and a
// write must set the one key it is given and leave everything else as it was: every other key
// reads as before, and every other line keeps its bytes.
//
// An input is a launcher file, optionally followed by a byte 0xFF, two bytes that choose the
// key and the section to write, and the value to write:
//
//     file [0xFF keyChoice sectionChoice value]
//
// 0xFF never occurs in CP932 text, so any launcher file is an input as it stands; it then has
// a path written to a key chosen by its size. The file part may hold 0xFF bytes of its own:
// only the last one splits.
//
// The checks ask the reader how it splits lines instead of knowing it, so that they keep
// holding while the parsing rules change; what they require of the writer is what
// profile_file.h promises.

#include "profile/profile_file.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray shown(const QByteArray& bytes) {
    constexpr qsizetype most = 600;
    QByteArray out;
    for (qsizetype i = 0; i < std::min(bytes.size(), most); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += char(c);
        else
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    }
    if (bytes.size() > most)
        out += "...(" + QByteArray::number(bytes.size()) + " bytes)";
    return out;
}

struct Case {
    QByteArray file;
    QByteArray section;
    QByteArray key;
    QByteArray value;
    QByteArray after;
};

[[noreturn]] void fail(const Case& c, const char* what, const QByteArray& detail = {}) {
    std::fprintf(stderr,
                 "profile fuzz: %s\n  section: \"%s\"\n  key:     \"%s\"\n  value:   \"%s\"\n"
                 "  file:    \"%s\"\n  after:   \"%s\"\n",
                 what, shown(c.section).constData(), shown(c.key).constData(),
                 shown(c.value).constData(), shown(c.file).constData(), shown(c.after).constData());
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", detail.constData());
    std::abort();
}

// The names are ASCII, and the reader matches ASCII names regardless of case.
bool sameAscii(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

QByteArray spelt(QByteArray name, int spelling) {
    if (spelling == 1)
        return name.toLower();
    if (spelling == 2)
        return name.toUpper();
    return name;
}

// The keys the launcher writes, and a few near them.
QList<QByteArray> launcherKeys() {
    QList<QByteArray> keys;
    for (int i = 0; i < 25; ++i)
        keys << "Title" + QByteArray::number(i) << "EXE_N" + QByteArray::number(i);
    keys << "Title"
         << "EXE_N"
         << "Title25"
         << "Title01"
         << "EXE"
         << "Count";
    return keys;
}

const QList<QByteArray>& fixedKeys() {
    static const QList<QByteArray> keys = launcherKeys();
    return keys;
}

QByteArray chosenKey(unsigned choice) {
    const QList<QByteArray>& keys = fixedKeys();
    const auto count = unsigned(keys.size());
    return spelt(keys[qsizetype(choice % count)], int(choice / count % 3));
}

QByteArray chosenSection(unsigned choice) {
    static const QByteArray sections[] = {"EXE", "exe", "Exe", "Option", "Junk"};
    return sections[choice % std::size(sections)];
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// How the reader splits lines, asked of it once: whether a lone CR ends a line.
bool crEndsLine() {
    static const bool ends = profile::readValue("[S]\rK=v\r", "S", "K") == "v";
    return ends;
}

// And whether a line of a name without '=' is a key with an empty value, rather than no key.
bool bareNameIsKey() {
    static const bool is = profile::readValue("[S]\nK\nK=v\n", "S", "K").isEmpty();
    return is;
}

bool isBreak(char c) {
    return c == '\n' || (c == '\r' && crEndsLine());
}

struct Line {
    qsizetype begin;
    qsizetype contentEnd; // before its line break
    qsizetype end;        // after it
};

// The file's lines as the reader splits them. Without lone CRs as breaks, a CR before an LF,
// or at the very end, still belongs to the break.
QList<Line> linesOf(const QByteArray& f) {
    QList<Line> lines;
    const qsizetype n = f.size();
    for (qsizetype pos = 0; pos < n;) {
        qsizetype i = pos;
        while (i < n && !isBreak(f[i]))
            ++i;
        Line line{pos, i, i};
        if (i < n)
            line.end = f[i] == '\r' && i + 1 < n && f[i + 1] == '\n' ? i + 2 : i + 1;
        if (!crEndsLine() && line.contentEnd > pos && f[line.contentEnd - 1] == '\r' &&
            (i == n || f[i] == '\n'))
            --line.contentEnd;
        lines << line;
        pos = line.end;
    }
    return lines;
}

// The line break that ends f just before pos, or "" when pos starts no line.
QByteArray breakBefore(const QByteArray& f, qsizetype pos) {
    if (pos <= 0 || pos > f.size())
        return {};
    if (f[pos - 1] == '\n')
        return pos >= 2 && f[pos - 2] == '\r' ? "\r\n" : "\n";
    if (f[pos - 1] == '\r' && crEndsLine() && (pos == f.size() || f[pos] != '\n'))
        return "\r";
    return {};
}

bool endsWithBreak(const QByteArray& f) {
    return !f.isEmpty() && isBreak(f.back());
}

QByteArray trimmed(QByteArray s) {
    auto blank = [](char c) { return isBlank(c) || c == '\r'; };
    while (!s.isEmpty() && blank(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && blank(s.back()))
        s.chop(1);
    return s;
}

qsizetype commonPrefix(const QByteArray& a, const QByteArray& b) {
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < most && a[i] == b[i])
        ++i;
    return i;
}

qsizetype commonSuffix(const QByteArray& a, const QByteArray& b) {
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < most && a[a.size() - 1 - i] == b[b.size() - 1 - i])
        ++i;
    return i;
}

// The value as the header says it is stored: up to its first NUL, line breaks as spaces,
// quoted when blanks at its ends or outer quotes would otherwise be lost on reading.
QByteArray expectedValue(const QByteArray& value) {
    QByteArray v = value.left(value.indexOf('\0') < 0 ? value.size() : value.indexOf('\0'));
    return v.replace('\r', ' ').replace('\n', ' ');
}

QByteArray storedValue(const QByteArray& expected) {
    const QByteArray& v = expected;
    auto quote = [](char c) { return c == '"' || c == '\''; };
    const bool quoted =
        !v.isEmpty() && (isBlank(v.front()) || isBlank(v.back()) ||
                         (v.size() >= 2 && quote(v.front()) && v.back() == v.front()));
    return quoted ? '"' + v + '"' : v;
}

// Where the value of a key line starts: after its first '=' and the blanks after it; -1 for
// a line without '='.
qsizetype valueStart(const QByteArray& line) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return -1;
    qsizetype start = eq + 1;
    while (start < line.size() && (isBlank(line[start]) || line[start] == '\r'))
        ++start;
    return start;
}

// The value replaced on the key's own line: one line of the file is now a line of the key with
// the stored value, and the bytes before and after that line are the file's. The key's
// spelling and the blanks around its '=' stay; a line of the key without '=' gains one.
bool replacedOnItsLine(const Case& c, const QByteArray& stored) {
    const QByteArray& f = c.file;
    const QByteArray& a = c.after;
    const qsizetype prefix = commonPrefix(f, a);
    const qsizetype suffix = commonSuffix(f, a);
    for (const Line& line : linesOf(f)) {
        const qsizetype tail = f.size() - line.contentEnd;
        if (line.begin > prefix || tail > suffix)
            continue;
        const qsizetype newSize = a.size() - tail - line.begin;
        if (newSize < 0)
            continue;
        const QByteArray now = a.mid(line.begin, newSize);
        const QByteArray old = f.mid(line.begin, line.contentEnd - line.begin);
        if (std::any_of(now.begin(), now.end(), isBreak))
            continue;
        const qsizetype start = valueStart(now);
        if (start < 0 || !sameAscii(trimmed(now.left(now.indexOf('='))), c.key) ||
            now.mid(start) != stored)
            continue;
        const qsizetype oldStart = valueStart(old);
        if (oldStart >= 0 ? old.left(oldStart) == now.left(start)
                          : bareNameIsKey() && sameAscii(trimmed(old), c.key))
            return true;
    }
    return false;
}

// A new key line, ended as the line before it is, put between two lines of the file.
bool insertedAfterALine(const Case& c, const QByteArray& keyLine) {
    const QByteArray& f = c.file;
    const QByteArray& a = c.after;
    const qsizetype prefix = commonPrefix(f, a);
    const qsizetype suffix = commonSuffix(f, a);
    for (const char* ending : {"\r\n", "\n", "\r"}) {
        const QByteArray added = keyLine + ending;
        if (a.size() != f.size() + added.size())
            continue;
        for (qsizetype at = std::max<qsizetype>(1, f.size() - suffix); at <= prefix; ++at) {
            if (breakBefore(f, at) == ending && a.mid(at, added.size()) == added)
                return true;
        }
    }
    return false;
}

// Lines added at the end of the file: the new key, or a new section with the key. A file whose
// last line is not ended has it ended first. The last line a new key ends may stay unended, as
// the file's last line was. An empty line more after a file ending in a lone CR is let pass.
bool appended(const Case& c, const QByteArray& keyLine) {
    const QByteArray& f = c.file;
    if (!c.after.startsWith(f))
        return false;
    const QByteArray tail = c.after.mid(f.size());
    const bool ended = f.isEmpty() || endsWithBreak(f);
    const bool loneCr = crEndsLine() && f.endsWith('\r') && !f.endsWith("\r\n");
    for (const QByteArray ending : {"\r\n", "\n", "\r"}) {
        if (ending == "\r" && !crEndsLine())
            continue;
        QList<QByteArray> leads;
        if (ended)
            leads << QByteArray();
        if (!ended || loneCr)
            leads << ending;
        for (const QByteArray& lead : leads) {
            if (tail == lead + '[' + c.section + ']' + ending + keyLine + ending)
                return true;
            if ((!ended || loneCr) && (tail == lead + keyLine || tail == lead + keyLine + ending))
                return true;
        }
    }
    return false;
}

// Every name that may be a section or a key of f, each line split at LFs only and at every
// CR as well, so that the reader's lines are among them however it splits. A name that is
// not one reads as "" before and after, and costs only time.
void addNames(const QByteArray& f, QList<QByteArray>& sections, QList<QByteArray>& keys,
              QSet<QByteArray>& seen) {
    constexpr qsizetype mostSections = 12;
    constexpr qsizetype mostKeys = 120;
    for (const bool atCr : {false, true}) {
        QByteArray text = f;
        if (atCr)
            text.replace('\r', '\n');
        for (const QByteArray& raw : text.split('\n')) {
            const QByteArray line = trimmed(raw);
            QList<QByteArray> names;
            QList<QByteArray>* into = &keys;
            if (line.startsWith('[')) {
                // ']' may be the second byte of a CP932 character, so both ends are tried.
                const qsizetype first = line.indexOf(']');
                names << trimmed(line.mid(1, first < 0 ? -1 : first - 1));
                names << trimmed(
                    line.mid(1, line.lastIndexOf(']') < 0 ? -1 : line.lastIndexOf(']') - 1));
                into = &sections;
            } else {
                names << trimmed(
                    line.left(line.indexOf('=') < 0 ? line.size() : line.indexOf('=')));
            }
            for (const QByteArray& name : names) {
                const QByteArray tagged = (into == &sections ? "s" : "k") + name;
                const qsizetype most = into == &sections ? mostSections : mostKeys;
                if (into->size() < most && !seen.contains(tagged)) {
                    seen.insert(tagged);
                    *into << name;
                }
            }
        }
    }
}

void check(Case& c) {
    const QByteArray expected = expectedValue(c.value);
    const QByteArray stored = storedValue(expected);
    const QByteArray keyLine = c.key + '=' + stored;

    // Writing the value once more changes nothing.
    if (profile::writeValue(c.after, c.section, c.key, c.value) != c.after)
        fail(c, "writing the same value again changed the file");

    const QByteArray readBack = profile::readValue(c.after, c.section, c.key);
    if (readBack != expected)
        fail(c, "the key does not read back as written", "reads: \"" + shown(readBack) + '"');
    if (profile::readValues(c.after, c.section, {c.key}).value(0) != expected)
        fail(c, "readValues does not read the key as written");

    if (!replacedOnItsLine(c, stored) && !insertedAfterALine(c, keyLine) && !appended(c, keyLine))
        fail(c, "the write changed more than the key's own line");

    QList<QByteArray> sections{c.section};
    QList<QByteArray> keys = fixedKeys();
    QSet<QByteArray> seen{'s' + c.section};
    for (const QByteArray& k : keys)
        seen.insert('k' + k);
    addNames(c.file, sections, keys, seen);
    addNames(c.after, sections, keys, seen);

    for (const QByteArray& section : sections) {
        const QList<QByteArray> before = profile::readValues(c.file, section, keys);
        const QList<QByteArray> now = profile::readValues(c.after, section, keys);
        if (before.size() != keys.size() || now.size() != keys.size())
            fail(c, "readValues gave the wrong number of values");
        const bool target = sameAscii(section, c.section);
        for (qsizetype k = 0; k < keys.size(); ++k) {
            if (target && sameAscii(keys[k], c.key))
                continue;
            if (before[k] != now[k])
                fail(c, "another key reads differently after the write",
                     "[" + shown(section) + "] " + shown(keys[k]) + ": \"" + shown(before[k]) +
                         "\" became \"" + shown(now[k]) + '"');
        }
        // One key at a time reads as the single pass does. A pass per key costs more than
        // all the rest, so only the written section's first keys of the file are read so.
        if (section == c.section) {
            constexpr qsizetype most = 16;
            const qsizetype first = fixedKeys().size();
            for (qsizetype k = first; k < std::min(keys.size(), first + most); ++k) {
                if (profile::readValue(c.file, section, keys[k]) != before[k])
                    fail(c, "readValue and readValues disagree", shown(keys[k]));
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    Case c;
    const qsizetype mark = input.lastIndexOf('\xFF');
    if (mark >= 0) {
        c.file = input.left(mark);
        const QByteArray rest = input.mid(mark + 1);
        c.key = chosenKey(rest.isEmpty() ? 0 : static_cast<unsigned char>(rest[0]));
        c.section = chosenSection(rest.size() < 2 ? 0 : static_cast<unsigned char>(rest[1]));
        c.value = rest.mid(2);
    } else {
        c.file = input;
        c.key = chosenKey(unsigned(size % 256));
        c.section = chosenSection(0);
        c.value = "C:\\Program Files\\Tools\\new.exe";
    }
    c.after = profile::writeValue(c.file, c.section, c.key, c.value);
    check(c);
    return 0;
}
