/*
 * Maps numbered launcher slots to pairs of keys in one profile section and moves entries between
 * that file and the windows. Reads and saves both ask place() for the file first, so a store made
 * by beside() follows the list when a save moves it. Display reads are cut to a bounded length,
 * while ReadPath fetches the full value.
 */
#include "launcher/entry_store.h"

#include "launcher/config_location.h"
#include "profile/codepage.h"
#include "profile/profile_file.h"
#include "save_error_words.h"

namespace {
const QString section = QStringLiteral("EXE");
}

EntryStore EntryStore::beside(const QString& programFolder) {
    EntryStore store;
    store.m_programFolder = programFolder;
    return store;
}

// A store given its own file reads and saves there, so it never makes a user's copy.
LauncherFile EntryStore::place() const {
    return m_filePath.isEmpty() ? launcherFile(m_programFolder)
                                : LauncherFile{m_filePath, m_filePath, {}};
}

QString EntryStore::filePath() const {
    return place().readPath;
}

// One character more than is shown tells a value that is longer from one that just fits.
QStringList EntryStore::readShown(const QStringList& keys) const {
    return profile::readStrings(filePath(), section, keys, shownLength + 1);
}

Entry EntryStore::shown(const QString& title, const QString& path) {
    return {title.left(shownLength), path.left(shownLength)};
}

EntryStore::Entries EntryStore::ReadEntries() const {
    QStringList keys;
    for (int i = 0; i < slotCount; ++i)
        keys << titleKey(i) << pathKey(i);
    const QStringList values = readShown(keys);
    Entries entries;
    // Values come back in the order of the keys, title before path: slot 3 takes values 6 and 7.
    for (int i = 0; i < slotCount; ++i)
        entries[i] = shown(values[2 * i], values[2 * i + 1]);
    return entries;
}

Entry EntryStore::ReadEntry(int slot) const {
    const QStringList values = readShown({titleKey(slot), pathKey(slot)});
    return shown(values[0], values[1]);
}

QString EntryStore::ReadPath(int slot) const {
    return profile::readString(filePath(), section, pathKey(slot));
}

EntryStore::SaveResult EntryStore::WriteEntry(int slot, const Entry& entry) {
    const LauncherFile file = place();
    SaveResult result;
    result.path = file.savePath;
    // Settled before the write because it also selects the starting file passed below; it means a
    // copy exists only when saved is true as well.
    result.madeUsersCopy = file.readPath != file.savePath;
    result.brokenLink = file.brokenLink;
    const auto value = [](bool keep, const QString& text) {
        return keep ? std::nullopt : std::optional(text);
    };
    const QList<profile::KeyValue> changes{
        {titleKey(slot), value(entry.keepTitle, codepage::withWindowsForms(entry.title))},
        {pathKey(slot), value(entry.keepPath, entry.path)}};
    profile::SaveError error;
    result.saved = profile::writeStrings(file.savePath, section, changes, &error,
                                         result.madeUsersCopy ? file.readPath : QString());
    if (!result.saved)
        result.error = saveErrorWords(error);
    return result;
}
