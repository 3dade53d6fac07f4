#include "launcher/entry_store.h"

#include "profile/profile_file.h"

namespace {
const QString section = QStringLiteral("EXE");
}

QString EntryStore::ReadEntry(const QString& key) const {
    return profile::readString(m_filePath, section, key);
}

QStringList EntryStore::ReadEntries(const QStringList& keys) const {
    return profile::readStrings(m_filePath, section, keys);
}

bool EntryStore::WriteEntry(const QString& key, const QString& value, QString* error) {
    return profile::writeString(m_filePath, section, key, value, error);
}

bool EntryStore::WriteEntries(const QList<std::pair<QString, QString>>& keyValues, QString* error) {
    return profile::writeStrings(m_filePath, section, keyValues, error);
}
