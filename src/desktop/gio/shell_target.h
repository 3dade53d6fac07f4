#pragma once

#include <QString>

// What the text of a launcher entry names, once looked at on disk: the one answer both opening
// and icon drawing go by, so a row always shows the icon of what a click on it starts.
struct ShellTarget {
    enum class Kind {
        missing,      // nothing by that name (or the text was empty)
        unreadable,   // something is there but we may not look at it
        address,      // a web address or any other URI with a scheme, except file:
        folder,       // a directory
        desktopEntry, // a .desktop file
        program,      // a regular file we may execute and whose content can be executed
        document,     // every other file, special files included
        unexamined,   // a path, with no GIO to look at it (the library would not load)
    };

    Kind kind = Kind::missing;
    // The absolute path for the kinds on disk; the address as given for an address.
    QString location;
    // GIO's content type for folders and documents ("inode/directory", "text/plain"...).
    QString contentType;
};

namespace shell {

// Classifies `file` as an entry names it. A text with a URI scheme of two or more characters
// that does not start with "/" is an address; file: URIs are taken as the local path they
// name. A relative path is taken inside `folder` (our own folder when `folder` is empty); a
// bare name with no "/" that is not there is looked up on PATH, so "xterm" starts /usr/bin/xterm.
// Special files (FIFOs, devices) are never opened for reading.
ShellTarget findTarget(const QString& file, const QString& folder);

// The local path findTarget would look at for `file`, found without looking at the file itself
// (so without GIO); empty for an address, a file: URI on another host, or an empty text.
QString localPath(const QString& file, const QString& folder);

} // namespace shell
