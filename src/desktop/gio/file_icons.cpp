#include "gio/gio_library.h" // before any Qt header: GIO has struct members named `signals`

#include "gio/file_icons.h"

#include "desktop/shell.h"
#include "gio/shell_target.h"
#include "wine/windows_side.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

constexpr int side = 16;
constexpr int saveDelayMs = 1000;
// Far more than the launcher's rows: an asking beyond it is no launcher's.
constexpr qsizetype mostQueued = 64;

qreal pixelRatio() {
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

// What the icons depend on besides their files: the themes, where themes are looked for, and
// the screen's resolution.
QString themeKey() {
    return QIcon::themeName() + QLatin1Char('\n') + QIcon::fallbackThemeName() + QLatin1Char('\n') +
           QIcon::themeSearchPaths().join(QLatin1Char(':')) + QLatin1Char('\n') +
           QString::number(pixelRatio());
}

// What, besides the themes' names, the icons depend on: the theme folders (a theme installed
// or updated changes its folder) and the folders of desktop entries (a program's entry added or
// removed).
QByteArray folderStamps() {
    QStringList folders;
    const QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName(),
                             QStringLiteral("hicolor")};
    for (const QString& base : QIcon::themeSearchPaths()) {
        if (base.startsWith(QLatin1Char(':')))
            continue;
        folders << base;
        for (const QString& theme : themes) {
            if (!theme.isEmpty())
                folders << base + QLatin1Char('/') + theme;
        }
    }
    folders << QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QByteArray stamps;
    for (const QString& folder : folders) {
        const FileStamp stamp = FileStamp::of(folder);
        stamps += QFile::encodeName(folder) + ' ' +
                  (stamp.exists ? QByteArray::number(qint64(stamp.modified.tv_sec)) + '.' +
                                      QByteArray::number(qint64(stamp.modified.tv_nsec))
                                : QByteArray("-")) +
                  '\n';
    }
    return stamps;
}

QStringList distinct(const QStringList& paths) {
    QStringList once;
    for (const QString& path : paths) {
        if (!path.isEmpty() && !once.contains(path) && once.size() < mostQueued)
            once << path;
    }
    return once;
}

} // namespace

namespace gio {

FileIcons::FileIcons(QString cacheFile) : m_cache(std::move(cacheFile)) {}

FileIcons::~FileIcons() {
    if (m_worker) {
        m_stop.request_stop();
        m_worker->wait();
    }
    std::lock_guard lock(m_cacheLock);
    m_cache.save();
}

void FileIcons::lookUp(const QStringList& paths, Found found) {
    // Loaded here, on the windows' thread, before the worker uses it.
    loadLibrary();
    useEnvironment();
    m_found = std::move(found);
    const qreal ratio = pixelRatio();
    {
        std::lock_guard lock(m_jobsLock);
        m_jobs.clear();
        for (const QString& path : distinct(paths))
            m_jobs.push_back({path, ratio});
    }
    m_wake.notify_one();
    if (!m_worker) {
        m_worker.reset(QThread::create([this, stop = m_stop.get_token()] { work(stop); }));
        m_worker->start();
    }
}

std::optional<QPixmap> FileIcons::last(const QString& path) {
    const auto given = m_given.constFind(path);
    if (given != m_given.cend())
        return given->icon;
    std::optional<QImage> kept;
    {
        std::lock_guard lock(m_cacheLock);
        kept = m_cache.lastGiven(path);
    }
    if (!kept)
        return std::nullopt;
    return givenOut(m_given[path], *kept);
}

QPixmap FileIcons::generic() {
    const QImage picture = themeIcon(genericProgramIconName(), true);
    return givenOut(m_generic, picture);
}

void FileIcons::work(std::stop_token stop) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_jobsLock);
            if (!m_wake.wait(lock, stop, [this] { return !m_jobs.empty(); }))
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        const std::optional<QImage> kept = keptFor(job.path);
        FoundIcon found;
        if (kept)
            found.picture = *kept;
        else
            found = findIcon(job.path, job.ratio, stop);
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(
            &m_context,
            [this, path = job.path, found, fromCache = kept.has_value()] {
                deliver(path, found, fromCache);
            },
            Qt::QueuedConnection);
    }
}

std::optional<QImage> FileIcons::keptFor(const QString& path) {
    // Addresses and missing files have no icon: telling so needs no GIO.
    const QString location = localPath(wine::linuxPath(path), Shell::workingFolder());
    const FileStamp stamp = FileStamp::of(location);
    if (!stamp.exists)
        return QImage();
    QStringList others;
    {
        std::lock_guard lock(m_cacheLock);
        others = m_cache.othersOf(path);
    }
    // Looked at without the lock: the windows' thread takes it too.
    QList<IconSource> now;
    for (const QString& other : others)
        now.append({other, FileStamp::of(other)});
    std::lock_guard lock(m_cacheLock);
    return m_cache.find(path, location, stamp, now);
}

void FileIcons::deliver(const QString& path, const FoundIcon& found, bool fromCache) {
    QImage picture = fromCache ? found.picture : drawn(found);
    if (found.failed) {
        std::lock_guard lock(m_cacheLock);
        picture = m_cache.lastGiven(path).value_or(picture);
    } else if (!fromCache && !found.location.isEmpty()) {
        std::lock_guard lock(m_cacheLock);
        m_cache.insert(path, found.location, found.stamp, picture, found.others);
    }
    saveSoon();
    if (m_found)
        m_found(path, givenOut(m_given[path], picture));
}

QImage FileIcons::drawn(const FoundIcon& found) {
    if (!found.picture.isNull())
        return found.picture;
    if (!found.themeName.isEmpty())
        return themeIcon(found.themeName, found.generic);
    return found.generic ? themeIcon(genericProgramIconName(), true) : QImage();
}

// A theme lookup walks every size folder of every theme in the chain, thousands of file system
// calls for one name: each name is looked up once per theme. Without an icon theme (a bare
// window manager) the style's picture stands in for the generic one, so a program always shows
// some icon.
QImage FileIcons::themeIcon(const QString& name, bool orGeneric) {
    auto found = m_themeIcons.constFind(name);
    if (found == m_themeIcons.cend()) {
        const bool generic = name == genericProgramIconName();
        const QIcon fallback =
            generic ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : QIcon();
        const QIcon icon = QIcon::fromTheme(name, fallback);
        const QImage picture =
            icon.isNull()
                ? QImage()
                : onSquare(icon.pixmap(QSize(side, side), pixelRatio()).toImage(), pixelRatio());
        found = m_themeIcons.insert(name, picture);
    }
    if (found->isNull() && orGeneric && name != genericProgramIconName())
        return themeIcon(genericProgramIconName(), true);
    return *found;
}

// The same picture gives the same pixmap, so that a window can tell an icon unchanged.
QPixmap FileIcons::givenOut(Given& given, const QImage& picture) {
    if (given.picture != picture.cacheKey() || given.icon.isNull() != picture.isNull())
        given = {picture.cacheKey(), picture.isNull() ? QPixmap() : QPixmap::fromImage(picture)};
    return given.icon;
}

// A new theme, or a new place to look for themes, may change every icon.
void FileIcons::useEnvironment() {
    const QByteArray names = themeKey().toUtf8();
    const QByteArray folders = folderStamps();
    if (names == m_names && folders == m_folders)
        return;
    // Qt reads a theme's index once; a theme updated in place is read afresh.
    if (!m_folders.isEmpty() && folders != m_folders)
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
    m_names = names;
    m_folders = folders;
    m_themeIcons.clear();
    std::lock_guard lock(m_cacheLock);
    m_cache.setEnvironment(names + '\n' + folders);
}

// Written once the showing that looked the icons up is over; a lost write costs only time.
void FileIcons::saveSoon() {
    if (std::exchange(m_savePending, true))
        return;
    QTimer::singleShot(saveDelayMs, &m_context, [this] {
        m_savePending = false;
        std::lock_guard lock(m_cacheLock);
        m_cache.save();
    });
}

} // namespace gio
