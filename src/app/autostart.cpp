#include "app/autostart.h"

#include "product/product.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString entryName = QStringLiteral("tenmado.desktop");

// The executable that runs now, wherever it was started from, as the bytes the system names it
// by: a name that is not UTF-8 must not turn into another one on its way into the entry.
QByteArray runningExecutable() {
    QByteArray path(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), size_t(path.size()));
        if (length < 0)
            return {};
        if (length < path.size()) {
            path.truncate(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// An absolute folder from the environment; a relative one is as good as none.
QString absoluteFolder(const char* variable) {
    const QString folder = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(folder) ? folder : QString();
}

// A path the entry cannot hold, for the line that says so: every byte that is not plain
// printable ASCII as \xNN.
QString shown(const QByteArray& path) {
    QString text;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f)
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(c);
    }
    return text;
}

// What keeps `path` out of an entry, or nothing. Tabs and line breaks have escapes; no other
// control character has one.
QString unwritable(const QByteArray& path) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work, and learns of errors, when its result is taken.
    const QString decoded = utf8.decode(path);
    if (utf8.hasError())
        return QStringLiteral("its name is not UTF-8, the only text a login entry holds");
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f)
            return QStringLiteral("its name holds a control character, which a login entry "
                                  "cannot hold");
    }
    return {};
}

// The escapes every string value of an entry takes.
QByteArray escaped(const QByteArray& value) {
    QByteArray out;
    for (const char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// An Exec argument: in double quotes, with the characters reserved there escaped, and then
// escaped once more as any string value is.
QByteArray quoted(const QByteArray& argument) {
    QByteArray inner;
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            inner += '\\';
        if (c == '%')
            inner += '%';
        inner += c;
    }
    return escaped('"' + inner + '"');
}

void say(const QString& text) {
    std::fprintf(stderr, "tenmado: %s\n", qPrintable(text));
}

// Writes `bytes` as the whole of `path`, or leaves it as it was; the reason when it fails.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit())
        return file.errorString();
    return {};
}

// An entry that is a link (to the user's menu entry, say) is replaced by a file of the user's
// own: written through, the link would change the file it points to, and hiding the login
// entry would hide the program from the menu. The new file is written beside the link and
// renamed over it, so that the link stays whole until the file is.
QString replaceLink(const QString& path, const QByteArray& bytes) {
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() ||
        ::fsync(file.handle()) != 0)
        return file.errorString();
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.handle(), 0666 & ~mask) != 0 ||
        ::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    file.setAutoRemove(false);
    return {};
}

// Off is an entry too: one with Hidden=true in the user's folder stands in for the entry of the
// same name in /etc/xdg/autostart, which removing the user's own would leave to start.
int writeEntry(bool hidden) {
    QString why;
    const QString folder = autostartFolder(&why);
    if (folder.isEmpty()) {
        say(QStringLiteral("cannot %1: %2")
                .arg(hidden ? QStringLiteral("turn starting at login off")
                            : QStringLiteral("start at login"),
                     why));
        return 1;
    }
    const QByteArray executable = runningExecutable();
    if (executable.isEmpty()) {
        say(QStringLiteral("cannot start at login: cannot tell where this program is"));
        return 1;
    }
    const QByteArray entry = autostartEntry(executable, &why, hidden);
    if (entry.isEmpty()) {
        say(QStringLiteral("cannot write a login entry for %1: %2; move the program to a folder "
                           "whose name can be written there")
                .arg(shown(executable), why));
        return 1;
    }
    const QString path = QDir(folder).filePath(entryName);
    if (!QDir().mkpath(folder)) {
        say(QStringLiteral("cannot make the folder of %1").arg(path));
        return 1;
    }
    const QString error =
        QFileInfo(path).isSymLink() ? replaceLink(path, entry) : writeFile(path, entry);
    if (!error.isEmpty()) {
        say(QStringLiteral("cannot write %1: %2").arg(path, error));
        return 1;
    }
    return 0;
}

} // namespace

QByteArray autostartEntry(const QByteArray& executable, QString* why, bool hidden) {
    if (const QString reason = unwritable(executable); !reason.isEmpty()) {
        if (why)
            *why = reason;
        return {};
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           product::name().toUtf8() +
           "\n"
           "Name[ja]=天窓\n"
           "Comment=Starts the menu bar at the top of the screen at login\n"
           // Once the executable is gone (removed, or a build folder cleaned), the entry
           // starts nothing.
           "TryExec=" +
           escaped(executable) +
           "\n"
           "Exec=" +
           quoted(executable) +
           "\n"
           "Icon=tenmado\n"
           "Terminal=false\n"
           "StartupWMClass=" +
           product::name().toUtf8() + "\n" + (hidden ? "Hidden=true\n" : "");
}

QString autostartFolder(QString* why) {
    QString config = absoluteFolder("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        const QString home = absoluteFolder("HOME");
        if (home.isEmpty()) {
            if (why)
                *why = QStringLiteral("neither XDG_CONFIG_HOME nor HOME names a folder to keep "
                                      "the login entry in");
            return {};
        }
        config = QDir(home).filePath(QStringLiteral(".config"));
    }
    return QDir(config).filePath(QStringLiteral("autostart"));
}

int autostartCommand(const QStringList& args) {
    if (args.size() == 2 && args[0] == QLatin1String("--autostart")) {
        if (args[1] == QLatin1String("on"))
            return writeEntry(false);
        if (args[1] == QLatin1String("off"))
            return writeEntry(true);
    }
    say(QStringLiteral("usage: tenmado --autostart on|off"));
    return 2;
}
