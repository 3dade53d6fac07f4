#pragma once

#include <QByteArray>
#include <QString>

// What a Windows shortcut (.lnk) points at, read from the file's own fields: the target's
// full path as the link recorded it (the local base path, or the network share, with the
// common suffix after it), its path relative to the shortcut, the folder to start it in and
// the arguments to give it. Any may be empty. Also the icon the shortcut shows instead of its
// target's, where it names one. Texts the link holds in the 8-bit code page are read as CP932,
// the code page of the systems these lists come from.
struct ShellLink {
    QString targetPath;    // "C:\Program Files\Foo\foo.exe"
    QString relativePath;  // "..\Foo\foo.exe"
    QString workingFolder; // "C:\Program Files\Foo"
    QString arguments;     // "/s \"two words.txt\""
    QString iconLocation;  // "C:\Program Files\Foo\foo.dll": a program, library or icon file
    int iconIndex = 0;     // which icon of it: the nth, or the one numbered -iconIndex
};

namespace wine {

// The shortcut in `bytes`; an empty ShellLink when they are no shortcut or are cut short.
// Every offset is checked against the bytes, so a damaged file reads as an empty link.
ShellLink readShellLink(const QByteArray& bytes);

} // namespace wine
