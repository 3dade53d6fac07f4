#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// The launcher's 25 entries in the profile file, section "EXE": a display title under
// "Title<n>" and what it launches under "EXE_N<n>". Nothing is kept in memory: every read
// goes to the file, so an entry edited by hand shows at the next reading.
class EntryStore {
public:
    static constexpr int slotCount = 25;

    explicit EntryStore(QString filePath) : m_filePath(std::move(filePath)) {}

    static QString titleKey(int n) { return QStringLiteral("Title") + QString::number(n); }
    static QString pathKey(int n) { return QStringLiteral("EXE_N") + QString::number(n); }

    QString filePath() const { return m_filePath; }

    QString ReadEntry(const QString& key) const;
    // The values of several keys, in their order, from one reading of the file: all of them
    // come from the same state of the file, and a huge file is scanned once, not per key.
    QStringList ReadEntries(const QStringList& keys) const;
    // Stores `value` (possibly empty) under `key`. On failure returns false and, when given,
    // fills `error` with the reason.
    bool WriteEntry(const QString& key, const QString& value, QString* error = nullptr);
    // Stores several keys in one replacement of the file: all of them are saved or, on
    // failure, none.
    bool WriteEntries(const QList<std::pair<QString, QString>>& keyValues,
                      QString* error = nullptr);

private:
    QString m_filePath;
};
