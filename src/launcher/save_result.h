#pragma once

#include <QString>

// What a save of one launcher entry did.
struct SaveResult {
    bool saved = false;
    // Where the list went, or would have gone.
    QString path;
    // The entries came from a starting list until now, and this save made the user's own copy
    // of it at path.
    bool madeUsersCopy = false;
    // Why it was not saved, in a few words for the user that leave out the path.
    QString error;

    explicit operator bool() const { return saved; }
};
