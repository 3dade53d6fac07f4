#pragma once

#include <QString>

// One launcher entry: the title its row shows and what a click on the row opens (a program,
// a document, a folder or an address). An unset entry has both empty.
struct Entry {
    QString title;
    QString path;
    // For a save: the file's title or path stays byte for byte as it is. A box left as it was
    // shown gives them, since what it shows need not be the file's bytes: only the start of a
    // value longer than a window is given (EntryStore::shownLength), a value up to a NUL byte,
    // or bytes the code page has no character for.
    bool keepTitle = false;
    bool keepPath = false;

    bool operator==(const Entry&) const = default;
};
