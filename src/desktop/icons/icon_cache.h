#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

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

// The icons drawn for the launcher's entries, kept in memory and in a file of the user's cache,
// so that a new start shows them without asking the desktop's databases and icon theme again.
// Each icon is kept under the entry's text, with the file it was drawn from and that file's
// stamp; it is given back only while that file is unchanged and the environment (themes and
// the folders they live in) is the one it was drawn in. The file is only a copy: one that
// cannot be read, or reads as anything but a whole cache, counts as empty, and losing it costs
// one slower showing.
class IconCache {
public:
    explicit IconCache(QString file);

    // Forgets every icon drawn in another environment. Reads the file on the first call.
    void setEnvironment(const QByteArray& environment);

    // The icon kept for `text`, if it was drawn from `location` as `now` finds it.
    std::optional<QPixmap> find(const QString& text, const QString& location, const FileStamp& now);
    // The icon kept for `text`, whatever its file and the environment are now.
    std::optional<QPixmap> lastGiven(const QString& text);
    void insert(const QString& text, const QString& location, const FileStamp& stamp,
                const QPixmap& icon);

    // Writes the file, replacing it whole, when anything changed since it was read or written.
    // False when it could not be written (the icons stay kept in memory all the same).
    bool save();
    bool hasUnsavedChanges() const { return m_dirty; }

    const QString& file() const { return m_file; }

private:
    struct Kept {
        QString location;
        FileStamp stamp;
        QImage picture;
        QPixmap icon; // made from the picture when first given out
        bool used = false;
    };

    void load();
    static QPixmap givenOut(Kept& kept);
    QByteArray serialized() const;
    bool deserialize(const QByteArray& bytes);

    QString m_file;
    QByteArray m_environment;
    QHash<QString, Kept> m_kept;
    bool m_loaded = false;
    bool m_dirty = false;
};
