#pragma once

#include "gio/icon_finder.h"
#include "icons/icon_cache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class QThread;

namespace gio {

// The icons of the launcher's entries, drawn at 16 x 16 at the screen's pixel ratio, with the
// entries' files looked at on a thread of its own: a file may be on a slow or hung disk, and a
// Windows program's icon comes from a tool that may take seconds. The windows' thread asks and
// is answered later from its event loop; it never waits. Icons are kept in memory and in the
// user's cache: a path is looked at again only when its files (the entry's, a shortcut's
// target, the file its icon setting names) or the icon theme have changed. A look whose tool
// failed gives the icon it last gave, or the generic one, and keeps neither.
class FileIcons {
public:
    using Found = std::function<void(const QString& path, const QPixmap& icon)>;

    // `cacheFile` keeps the icons between starts; an empty name keeps them in memory only.
    explicit FileIcons(QString cacheFile);
    ~FileIcons();
    FileIcons(const FileIcons&) = delete;
    FileIcons& operator=(const FileIcons&) = delete;

    // Looks at the files of `paths` for their icons and calls `found` from the event loop with
    // each one's as it comes, a null pixmap for none. What an earlier call asked and was not yet
    // begun is dropped, as is its function: only the latest asking is answered.
    void lookUp(const QStringList& paths, Found found);

    // The icon last given for `path`, in this start or an earlier one, with nothing looked at
    // but what is kept; none when nothing is kept for it.
    std::optional<QPixmap> last(const QString& path);

    // The generic program icon, shown for an entry whose icon is not known yet.
    QPixmap generic();

private:
    struct Job {
        QString path;
        qreal ratio;
    };

    struct Given {
        qint64 picture = 0;
        QPixmap icon;
    };

    void work(std::stop_token stop);
    // The icon kept for `path` while its files are as they were, found away from the windows.
    std::optional<QImage> keptFor(const QString& path);
    void deliver(const QString& path, const FoundIcon& found, bool fromCache);
    QImage drawn(const FoundIcon& found);
    QImage themeIcon(const QString& name, bool orGeneric);
    static QPixmap givenOut(Given& given, const QImage& picture);
    void useEnvironment();
    void saveSoon();

    // The windows' thread only.
    QObject m_context;
    Found m_found;
    QHash<QString, QImage> m_themeIcons;
    QHash<QString, Given> m_given;
    Given m_generic;
    QByteArray m_names;
    QByteArray m_folders;
    bool m_savePending = false;

    // Shared with the worker, each under its lock.
    std::mutex m_cacheLock;
    IconCache m_cache;
    std::mutex m_jobsLock;
    std::condition_variable_any m_wake;
    std::deque<Job> m_jobs;

    std::stop_source m_stop;
    std::unique_ptr<QThread> m_worker;
};

} // namespace gio
