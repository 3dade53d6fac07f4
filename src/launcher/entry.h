#pragma once

#include <QString>

// One launcher entry: the title its row shows and what a click on the row opens (a program,
// a document, a folder or an address). An unset entry has both empty.
struct Entry {
    QString title;
    QString path;

    bool operator==(const Entry&) const = default;
};
