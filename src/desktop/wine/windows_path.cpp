#include "wine/windows_path.h"
#include "wine/windows_root.h"

#include <utility>

namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool isDriveLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Leading, trailing and doubled separators give empty names: "\a\\b" becomes "", "a", "", "b".
// sharePath relies on them to notice a missing server or share.
QStringList split(QStringView rest) {
    QStringList names;
    QString name;
    for (const QChar c : rest) {
        if (isSeparator(c)) {
            names << name;
            name.clear();
        } else {
            name += c;
        }
    }
    names << name;
    return names;
}

// Windows drops the dots and blanks a name ends with, so "readme.txt. " opens readme.txt.
QString trimmedName(QString name) {
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back() == QLatin1Char(' ')))
        name.chop(1);
    return name;
}

QStringList normalised(const QStringList& names) {
    QStringList kept;
    for (const QString& name : names) {
        // Tested before trimming, which would leave nothing of ".." and lose the step up. A single
        // "." does vanish that way: "a\.\b\..\c." ends as "a", "c".
        if (name == QLatin1String("..")) {
            // Above the root is the root.
            if (!kept.isEmpty())
                kept.removeLast();
        } else if (const QString trimmed = trimmedName(name); !trimmed.isEmpty()) {
            kept << trimmed;
        }
    }
    return kept;
}

// For paths opened by "\\?\", where "..", final dots and blanks are kept as spelt.
QStringList verbatim(const QStringList& names) {
    QStringList kept;
    for (const QString& name : names) {
        if (!name.isEmpty())
            kept << name;
    }
    return kept;
}

// Windows hands a verbatim name to the file system as it is, where no file is called "." or
// "..". Here either would step through the folders instead, ".." out of the drive's own.
WindowsPath::Flaw verbatimFlaw(const QStringList& names) {
    if (names.contains(QLatin1String("..")))
        return WindowsPath::Flaw::leavesRoot;
    return names.contains(QLatin1String(".")) ? WindowsPath::Flaw::invalid
                                              : WindowsPath::Flaw::none;
}

// A server or share of dots and blanks alone would name the folder of shares, or the prefix.
bool namesNoShare(const QString& name) {
    return trimmedName(name).isEmpty();
}

bool holdsControlCharacter(QStringView text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20)
            return true;
    }
    return false;
}

std::optional<WindowsPath> drivePath(QStringView text, bool literal) {
    if (text.size() < 2 || !isDriveLetter(text[0]) || text[1] != QLatin1Char(':'))
        return std::nullopt;
    if (text.size() > 2 && !isSeparator(text[2]))
        return std::nullopt; // "C:foo" leans on a current folder per drive, which we have not
    WindowsPath path;
    path.drive = text[0].toUpper();
    const QStringList names = split(text.mid(2));
    path.names = literal ? verbatim(names) : normalised(names);
    if (literal)
        path.flaw = verbatimFlaw(path.names);
    return path;
}

std::optional<WindowsPath> sharePath(QStringView text, bool literal) {
    QStringList names = split(text);
    if (names.size() < 2 || names[0].isEmpty() || names[1].isEmpty())
        return std::nullopt;
    WindowsPath path;
    path.root = WindowsPath::Root::share;
    path.server = names.takeFirst();
    path.share = names.takeFirst();
    path.names = literal ? verbatim(names) : normalised(names);
    if (literal)
        path.flaw = verbatimFlaw(path.names);
    if (namesNoShare(path.server) || namesNoShare(path.share))
        path.flaw = WindowsPath::Flaw::leavesRoot;
    return path;
}

std::optional<WindowsPath> spelling(QStringView whole) {
    // A Linux path may well start with "//"; only a backslash opens a share.
    if (!whole.startsWith(QLatin1String("\\\\")) || whole.size() < 3)
        return drivePath(whole, false);
    if (whole.startsWith(QLatin1String("\\\\?\\"))) {
        const QStringView rest = whole.mid(4);
        if (rest.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive))
            return sharePath(rest.mid(4), true);
        return drivePath(rest, true);
    }
    if (isSeparator(whole[2]))
        return std::nullopt;
    return sharePath(whole.mid(2), false);
}

} // namespace

QString WindowsPath::rootText() const {
    if (root == Root::drive)
        return QString(drive) + QLatin1Char(':');
    return QStringLiteral("\\\\") + server + QLatin1Char('\\') + share;
}

QString WindowsPath::text() const {
    QString spelt = rootText();
    for (const QString& name : names)
        spelt += QLatin1Char('\\') + name;
    // A bare drive needs its backslash, since "C:" would mean the current folder on that drive.
    return names.isEmpty() && root == Root::drive ? spelt + QLatin1Char('\\') : spelt;
}

namespace wine {

QString windowsRoot(const QString& path) {
    const std::optional<WindowsPath> windows = readWindowsPath(path);
    return windows ? windows->rootText() : QString();
}

std::optional<WindowsPath> readWindowsPath(const QString& text) {
    std::optional<WindowsPath> path = spelling(text);
    // A NUL would end the Linux name early; no control character is in any Windows name.
    if (path && holdsControlCharacter(text))
        path->flaw = WindowsPath::Flaw::invalid;
    return path;
}

QStringList splitCommandLine(const QString& commandLine) {
    QStringList arguments;
    QString argument;
    bool inArgument = false;
    bool quoted = false;
    qsizetype backslashes = 0;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine[i];
        const bool blank = c == QLatin1Char(' ') || c == QLatin1Char('\t');
        if (c == QLatin1Char('\\')) {
            ++backslashes;
        } else if (c == QLatin1Char('"')) {
            // Backslashes count only before a quote: each pair is one, an odd one quotes it.
            argument += QString(backslashes / 2, QLatin1Char('\\'));
            if (std::exchange(backslashes, 0) % 2 == 1)
                argument += c;
            else if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == c)
                argument += commandLine[++i];
            else
                quoted = !quoted;
        } else {
            argument += QString(std::exchange(backslashes, 0), QLatin1Char('\\'));
            if (blank && !quoted) {
                if (inArgument)
                    arguments << std::exchange(argument, {});
                inArgument = false;
                continue;
            }
            argument += c;
        }
        inArgument = true;
    }
    argument += QString(backslashes, QLatin1Char('\\'));
    if (inArgument)
        arguments << argument;
    return arguments;
}

bool isWindowsProgramName(const QString& path) {
    for (const char* extension : {".exe", ".com", ".bat", ".lnk", ".msi", ".pif", ".scr"}) {
        if (path.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return path.size() > 4 && !isSeparator(path[path.size() - 5]);
    }
    return false;
}

QString windowsViewerFor(const QString& path) {
    static constexpr std::pair<const char*, const char*> viewers[] = {
        {".hlp", "winhlp32.exe"}, {".chm", "hh.exe"}, {".cpl", "control.exe"}};
    for (const auto& [extension, viewer] : viewers) {
        if (path.endsWith(QLatin1String(extension), Qt::CaseInsensitive) && path.size() > 4 &&
            !isSeparator(path[path.size() - 5]))
            return QLatin1String(viewer);
    }
    return {};
}

} // namespace wine
