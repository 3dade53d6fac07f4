#include "app/autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

const QString entryName = QStringLiteral("autostart/tenmado.desktop");

QString entryPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(entryName);
}

// The executable that runs now, wherever it was started from.
QString runningExecutable() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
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
QByteArray quoted(const QString& argument) {
    QByteArray inner;
    for (const char c : argument.toUtf8()) {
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

// Off is an entry too: one with Hidden=true in the user's folder stands in for the entry of the
// same name in /etc/xdg/autostart, which removing the user's own would leave to start.
int writeEntry(bool hidden) {
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        say(QStringLiteral("cannot make the folder of %1").arg(path));
        return 1;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(autostartEntry(runningExecutable(), hidden)) < 0 || !file.commit()) {
        say(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return 1;
    }
    return 0;
}

} // namespace

QByteArray autostartEntry(const QString& executable, bool hidden) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tenmado\n"
           "Name[ja]=天窓\n"
           "Comment=Starts the menu bar at the top of the screen at login\n"
           // Once the executable is gone (removed, or a build folder cleaned), the entry
           // starts nothing.
           "TryExec=" +
           escaped(executable.toUtf8()) +
           "\n"
           "Exec=" +
           quoted(executable) +
           "\n"
           "Icon=tenmado\n"
           "Terminal=false\n"
           "StartupWMClass=Tenmado\n" +
           (hidden ? "Hidden=true\n" : "");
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
