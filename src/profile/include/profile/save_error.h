#pragma once

#include <QString>
#include <QStringList>

namespace profile {

// Why a save left the file as it was, for the caller to put in words for the user. The path
// is the caller's to show; nothing here repeats it.
struct SaveError {
    enum class Reason {
        none,
        system,          // a call of the system failed with `error`, an errno value
        ownerNotKept,    // the file is another user's, and would not stay theirs
        unencodable,     // `characters`, each once, in the order met, are not in the code page
        folderInTheWay,  // a folder has the file's name
        notRegularFile,  // something other than a regular file has the file's name
        unreadable,      // the file cannot be read, so its entries would be lost
        noFolder,        // the folder to hold the file could not be made
        foreignEncoding, // the file is in `encoding`, and a new `section` would not be
    };

    SaveError() = default;
    explicit SaveError(Reason reason, int error = 0) : reason(reason), error(error) {}
    bool operator==(const SaveError&) const = default;

    Reason reason = Reason::none;
    int error = 0;
    QStringList characters;
    // For an unreadable file, the system's own words, where they do not name the file again.
    QString systemText;
    QString encoding;
    QString section;
};

} // namespace profile
