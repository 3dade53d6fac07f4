#pragma once

#include "launcher/entry.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>

struct LauncherFile;

// The launcher's 25 entries in the profile file, section "EXE": a display title under
// "Title<n>" and what it launches under "EXE_N<n>". Nothing is kept in memory: every read
// goes to the file, so an entry edited by hand shows at the next reading.
class EntryStore {
public:
    static constexpr int slotCount = 25;
    // The most characters of a title or path that a window is given: far more than a row or a
    // text box can show, and far less than a damaged file can hold in one line.
    static constexpr qsizetype shownLength = 32767;
    using Entries = std::array<Entry, slotCount>;

    // What a save of one entry did.
    struct SaveResult {
        bool saved = false;
        // Where the list went, or would have gone.
        QString path;
        // The entries came from a starting list until now, and this save made the user's own
        // copy of it at path.
        bool madeUsersCopy = false;
        // The list beside the program, a link that leads nowhere, which the save passed over
        // for path; empty where there is none.
        QString brokenLink;
        // Why it was not saved, in a few words for the user that leave out the path.
        QString error;

        explicit operator bool() const { return saved; }
    };

    // The store of a program living in `programFolder`: its file beside the program, or in
    // the user's configuration folder when the program's folder cannot hold it. The place is
    // looked for again at every reading and saving, since the first save may move it.
    static EntryStore beside(const QString& programFolder);

    // A store kept in one given file.
    explicit EntryStore(QString filePath) : m_filePath(std::move(filePath)) {}

    // The file the entries are read from now. A save may go elsewhere: the first save of a
    // starting list makes the user's own copy of it, which is read from then on.
    QString filePath() const;

    // Every entry from one reading of the file: all of them come from the same state of the
    // file, and a huge file is scanned once, not per entry. Titles and paths longer than
    // shownLength come cut.
    Entries ReadEntries() const;
    // Entry `slot` (0..24), read afresh, cut as ReadEntries cuts it.
    Entry ReadEntry(int slot) const;
    // The whole path of entry `slot`, for opening it.
    QString ReadPath(int slot) const;
    // Title and path of entry `slot` in one replacement of the file: both are saved or, on
    // failure, neither, and every other entry stays as the file has it at that moment, also
    // when another program saved it since it was read. The title is saved with the characters
    // input methods type in the form the file's code page holds. The place is looked up once,
    // and the result says where the list went.
    SaveResult WriteEntry(int slot, const Entry& entry);

    // The file's own key names, for checking the file's layout itself.
    static QString titleKey(int n) { return QStringLiteral("Title") + QString::number(n); }
    static QString pathKey(int n) { return QStringLiteral("EXE_N") + QString::number(n); }

private:
    EntryStore() = default;
    QStringList readShown(const QStringList& keys) const;
    static Entry shown(const QString& title, const QString& path);
    LauncherFile place() const;

    QString m_filePath;      // a store in one given file
    QString m_programFolder; // otherwise
};
