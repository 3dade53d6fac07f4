#include "launcher/entry_store.h"

#include "launcher/config_location.h"
#include "profile/codepage.h"
#include "profile/profile_file.h"

namespace {
const QString section = QStringLiteral("EXE");
}

EntryStore EntryStore::beside(const QString& programFolder) {
    EntryStore store;
    store.m_programFolder = programFolder;
    return store;
}

QString EntryStore::filePath() const {
    return m_filePath.isEmpty() ? launcherFile(m_programFolder).readPath : m_filePath;
}

QString EntryStore::savePath() const {
    return m_filePath.isEmpty() ? launcherFile(m_programFolder).savePath : m_filePath;
}

// One character more than is shown tells a value that is longer from one that just fits.
QStringList EntryStore::readShown(const QStringList& keys) const {
    return profile::readStrings(filePath(), section, keys, shownLength + 1);
}

Entry EntryStore::shown(const QString& title, const QString& path) {
    return {title.left(shownLength), path.left(shownLength), title.size() > shownLength,
            path.size() > shownLength};
}

EntryStore::Entries EntryStore::ReadEntries() const {
    QStringList keys;
    for (int i = 0; i < slotCount; ++i)
        keys << titleKey(i) << pathKey(i);
    const QStringList values = readShown(keys);
    Entries entries;
    for (int i = 0; i < slotCount; ++i)
        entries[i] = shown(values[2 * i], values[2 * i + 1]);
    return entries;
}

Entry EntryStore::ReadEntry(int slot) const {
    const QStringList values = readShown({titleKey(slot), pathKey(slot)});
    return shown(values[0], values[1]);
}

QString EntryStore::ReadPath(int slot) const {
    return ReadEntry(pathKey(slot));
}

bool EntryStore::WriteEntry(int slot, const Entry& entry, QString* error) {
    QList<profile::KeyValue> changes;
    if (!entry.titleCut)
        changes.append({titleKey(slot), codepage::withWindowsForms(entry.title)});
    if (!entry.pathCut)
        changes.append({pathKey(slot), entry.path});
    if (changes.isEmpty())
        return true;
    const QString from = filePath();
    const QString to = savePath();
    return profile::writeStrings(to, section, changes, error, from == to ? QString() : from);
}

QString EntryStore::ReadEntry(const QString& key) const {
    return profile::readString(filePath(), section, key);
}

QStringList EntryStore::ReadEntries(const QStringList& keys) const {
    return profile::readStrings(filePath(), section, keys);
}
