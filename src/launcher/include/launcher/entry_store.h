#pragma once

#include "launcher/entry.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>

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

    // The store of a program living in `programFolder`: its file beside the program, or in
    // the user's configuration folder when the program's folder cannot hold it. The place is
    // looked for again at every reading and saving, since the first save may move it.
    static EntryStore beside(const QString& programFolder);

    // A store kept in one given file.
    explicit EntryStore(QString filePath) : m_filePath(std::move(filePath)) {}

    // The file the entries are read from, and the one a save writes. They differ only until
    // the first save makes the user's own copy of a list the program's folder holds.
    QString filePath() const;
    QString savePath() const;

    // Every entry from one reading of the file: all of them come from the same state of the
    // file, and a huge file is scanned once, not per entry. Titles and paths longer than
    // shownLength come cut.
    Entries ReadEntries() const;
    // Entry `slot` (0..24), read afresh, cut as ReadEntries cuts it.
    Entry ReadEntry(int slot) const;
    // The whole path of entry `slot`, for opening it.
    QString ReadPath(int slot) const;
    // Title and path of entry `slot` in one replacement of the file: both are saved or, on
    // failure, neither; a cut title or path is left as the file has it. The title is saved with
    // the characters input methods type in the form the file's code page holds. On failure
    // returns false and, when given, fills `error` with the reason.
    bool WriteEntry(int slot, const Entry& entry, QString* error = nullptr);

    // The file's own key names and reads by key, for checking the file's layout itself; the
    // windows go by entries.
    static QString titleKey(int n) { return QStringLiteral("Title") + QString::number(n); }
    static QString pathKey(int n) { return QStringLiteral("EXE_N") + QString::number(n); }
    QString ReadEntry(const QString& key) const;
    QStringList ReadEntries(const QStringList& keys) const;

private:
    EntryStore() = default;
    QStringList readShown(const QStringList& keys) const;
    static Entry shown(const QString& title, const QString& path);

    QString m_filePath;      // a store in one given file
    QString m_programFolder; // otherwise
};
