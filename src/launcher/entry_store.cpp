#include "launcher/entry_store.h"

#include "launcher/config_location.h"
#include "profile/profile_file.h"

namespace {
const QString section = QStringLiteral("EXE");
}

EntryStore EntryStore::beside(const QString& programFolder) {
    return EntryStore(launcherFilePath(programFolder));
}

EntryStore::Entries EntryStore::ReadEntries() const {
    QStringList keys;
    for (int i = 0; i < slotCount; ++i)
        keys << titleKey(i) << pathKey(i);
    const QStringList values = ReadEntries(keys);
    Entries entries;
    for (int i = 0; i < slotCount; ++i)
        entries[i] = {values[2 * i], values[2 * i + 1]};
    return entries;
}

Entry EntryStore::ReadEntry(int slot) const {
    const QStringList values = ReadEntries({titleKey(slot), pathKey(slot)});
    return {values[0], values[1]};
}

bool EntryStore::WriteEntry(int slot, const Entry& entry, QString* error) {
    return profile::writeStrings(
        m_filePath, section, {{titleKey(slot), entry.title}, {pathKey(slot), entry.path}}, error);
}

QString EntryStore::ReadEntry(const QString& key) const {
    return profile::readString(m_filePath, section, key);
}

QStringList EntryStore::ReadEntries(const QStringList& keys) const {
    return profile::readStrings(m_filePath, section, keys);
}
