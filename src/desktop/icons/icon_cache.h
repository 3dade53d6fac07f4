#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>
#include <time.h>

// What an icon was drawn from: the same file, unchanged, gives the same icon. A file replaced
// by another of the same size within the same second still differs in identity or change time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp& other) const;
};

// A file besides the entry's own that an icon was drawn from, as it was then: a shortcut's
// target, or the file its icon setting names.
struct IconSource {
    QString location;
    FileStamp stamp;

    bool operator==(const IconSource& other) const = default;
};

// The icons drawn for the launcher's entries, kept in memory and in a file of the user's cache,
// so that a new start shows them without asking the desktop's databases and icon theme again.
// Each icon is kept under the entry's text, with the files it was drawn from and their stamps;
// it is given back only while those files are unchanged (one that was missing still is) and the
// environment (themes and the folders they live in) is the one it was drawn in. Pictures only:
// it is used away from the windows' thread, where no pixmap may be made, and is no place for a
// lock of its own (whoever shares it between threads holds one around each call). The file is only
// a copy: one that cannot be read, or reads as anything but a whole cache, counts as empty, and
// losing it costs one slower showing.
class IconCache {
public:
    explicit IconCache(QString file);

    // Forgets every icon drawn in another environment. Reads the file on the first call.
    void setEnvironment(const QByteArray& environment);

    // The icon kept for `text`, if it was drawn from `location` and `others` as they are now.
    std::optional<QImage> find(const QString& text, const QString& location, const FileStamp& now,
                               const QList<IconSource>& others = {});
    // The further files the icon kept for `text` was drawn from, to be looked at for find.
    QStringList othersOf(const QString& text);
    // The icon kept for `text`, whatever its files and the environment are now.
    std::optional<QImage> lastGiven(const QString& text);
    void insert(const QString& text, const QString& location, const FileStamp& stamp,
                const QImage& icon, const QList<IconSource>& others = {});

    // Writes the file, replacing it whole, when anything changed since it was read or written.
    // False when it could not be written (the icons stay kept in memory all the same).
    bool save();
    bool hasUnsavedChanges() const { return m_dirty; }

    const QString& file() const { return m_file; }

private:
    struct Kept {
        QString location;
        FileStamp stamp;
        QList<IconSource> others;
        QImage picture;
        bool used = false;
    };

    void load();
    static QImage givenOut(Kept& kept);
    QByteArray serialized() const;
    bool deserialize(const QByteArray& bytes);

    QString m_file;
    QByteArray m_environment;
    QHash<QString, Kept> m_kept;
    bool m_loaded = false;
    bool m_dirty = false;
};
