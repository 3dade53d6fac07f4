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
    using Entries = std::array<Entry, slotCount>;

    // The store of a program living in `programFolder`: its file beside the program, or in
    // the user's configuration folder when the program's folder cannot hold it.
    static EntryStore beside(const QString& programFolder);

    explicit EntryStore(QString filePath) : m_filePath(std::move(filePath)) {}

    QString filePath() const { return m_filePath; }

    // Every entry from one reading of the file: all of them come from the same state of the
    // file, and a huge file is scanned once, not per entry.
    Entries ReadEntries() const;
    // Entry `slot` (0..24), read afresh.
    Entry ReadEntry(int slot) const;
    // Title and path of entry `slot` in one replacement of the file: both are saved or, on
    // failure, neither. On failure returns false and, when given, fills `error` with the
    // reason.
    bool WriteEntry(int slot, const Entry& entry, QString* error = nullptr);

    // The file's own key names and reads by key, for checking the file's layout itself; the
    // windows go by entries.
    static QString titleKey(int n) { return QStringLiteral("Title") + QString::number(n); }
    static QString pathKey(int n) { return QStringLiteral("EXE_N") + QString::number(n); }
    QString ReadEntry(const QString& key) const;
    QStringList ReadEntries(const QStringList& keys) const;

private:
    QString m_filePath;
};
