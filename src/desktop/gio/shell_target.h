#pragma once

#include <QString>

// What the text of a launcher entry names, once looked at on disk: the one answer both opening
// and icon drawing go by, so a row always shows the icon of what a click on it starts.
struct ShellTarget {
    enum class Kind {
        missing,      // nothing by that name (or the text was empty)
        unreadable,   // something is there but we may not look at it
        address,      // a web address or any other URI with a scheme, except file:
        otherHost,    // a file: URI naming another computer, never read as a local path
        folder,       // a directory
        desktopEntry, // a .desktop file
        program,      // a regular file we may execute that the kernel runs by itself
        document,     // every other file, special files included
        unexamined,   // a path, with no GIO to look at it (the library would not load)
    };

    Kind kind = Kind::missing;
    // The absolute path for the kinds on disk; the text as given for an address or a file on
    // another computer.
    QString location;
    // GIO's content type for folders and documents ("inode/directory", "text/plain"...).
    QString contentType;
};

namespace gio {

// Classifies `file` as an entry names it. A text with a URI scheme of two or more characters
// that does not start with "/" is an address; file: URIs are taken as the local path they
// name when they name no host, or "localhost". A relative path is taken inside `folder` (our
// own folder when `folder` is empty); a bare name with no "/" that is not there is looked up on
// PATH, so "xterm" starts /usr/bin/xterm. Special files (FIFOs, devices) are never opened for
// reading. A file is a program only when we may execute it and it is an ELF executable or a
// script whose first line starts with "#!": a document marked executable, as whole disks from
// other systems mark every file, is still a document.
ShellTarget findTarget(const QString& file, const QString& folder);

// The local path findTarget would look at for `file`, found without looking at the file itself
// (so without GIO); empty for an address, a file: URI on another host, or an empty text.
QString localPath(const QString& file, const QString& folder);

} // namespace gio
