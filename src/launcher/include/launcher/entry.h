#pragma once

#include <QString>

// One launcher entry: the title its row shows and what a click on the row opens (a program,
// a document, a folder or an address). An unset entry has both empty.
struct Entry {
    QString title;
    QString path;
    // Set when the file's value is longer than a window is given (EntryStore::shownLength):
    // the text then holds its start only, and saving the entry leaves the file's value as it
    // is, so that no byte of it is lost.
    bool titleCut = false;
    bool pathCut = false;

    bool operator==(const Entry&) const = default;
};
