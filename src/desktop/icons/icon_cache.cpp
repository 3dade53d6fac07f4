/*
 * Keeps drawn icons in a hash by entry text and carries them from one start to the next in a
 * single binary file. The first call that needs the icons reads the file through load(); from then
 * on answers come from memory. setEnvironment() and insert() change the hash and mark it dirty,
 * and save() writes it back only then. The file is a magic text, a version, a length-prefixed
 * payload and its checksum; readers and writers are pairs that must name the same fields in the
 * same order.
 */
#include "icons/icon_cache.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <utility>

#include <sys/stat.h>

namespace {

constexpr char magic[] = "tenmado icons\n";
// Fields are stored without tags, so a change to their order or types needs a new number here;
// load() takes a file with another number as empty.
constexpr quint32 version = 2;
// Far more than a launcher's entries; entries long gone make room for new ones.
constexpr int mostKept = 200;
// A shortcut's target and its icon's file.
constexpr int mostOthers = 4;
// A 16-pixel icon on the densest screen is a few hundred kilobytes at most; a file far larger
// than all of them is not ours.
constexpr int largestSide = 256;
constexpr qint64 largestFile = 16 << 20;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Each field goes out at a fixed width, so the layout doesn't hang on how wide dev_t, ino_t or
// off_t are in a build.
QDataStream& operator<<(QDataStream& out, const FileStamp& s) {
    return out << s.exists << quint64(s.device) << quint64(s.inode) << qint64(s.size)
               << qint64(s.modified.tv_sec) << qint64(s.modified.tv_nsec)
               << qint64(s.changed.tv_sec) << qint64(s.changed.tv_nsec);
}

QDataStream& operator>>(QDataStream& in, FileStamp& s) {
    quint64 device = 0, inode = 0;
    qint64 size = 0, mSec = 0, mNsec = 0, cSec = 0, cNsec = 0;
    in >> s.exists >> device >> inode >> size >> mSec >> mNsec >> cSec >> cNsec;
    s.device = dev_t(device);
    s.inode = ino_t(inode);
    s.size = off_t(size);
    s.modified = {time_t(mSec), long(mNsec)};
    s.changed = {time_t(cSec), long(cNsec)};
    return in;
}

void writeOthers(QDataStream& out, const QList<IconSource>& others) {
    out << quint32(others.size());
    for (const IconSource& other : others)
        out << other.location << other.stamp;
}

bool readOthers(QDataStream& in, QList<IconSource>& others) {
    quint32 count = 0;
    in >> count;
    // Checked before the resize, so a damaged count cannot ask for a huge list.
    if (in.status() != QDataStream::Ok || count > quint32(mostOthers))
        return false;
    others.resize(count);
    for (IconSource& other : others)
        in >> other.location >> other.stamp;
    return in.status() == QDataStream::Ok;
}

// Raw pixels: a start reads them back without decoding anything.
void writePicture(QDataStream& out, const QImage& picture) {
    if (picture.isNull()) {
        // A null picture is a kept answer too: the entry has no icon. The ratio is 1.0 because
        // readPicture refuses 0.
        out << qint32(0) << qint32(0) << 1.0 << QByteArray();
        return;
    }
    // One known format makes each pixel four bytes: a 32 x 32 picture gives 4096 bytes, the size
    // readPicture checks against.
    const QImage p = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray bits;
    bits.reserve(qsizetype(p.width()) * p.height() * 4);
    for (int y = 0; y < p.height(); ++y)
        bits.append(reinterpret_cast<const char*>(p.constScanLine(y)), qsizetype(p.width()) * 4);
    out << qint32(p.width()) << qint32(p.height()) << p.devicePixelRatio() << bits;
}

bool readPicture(QDataStream& in, QImage& picture) {
    qint32 width = 0, height = 0;
    double ratio = 1;
    QByteArray bits;
    in >> width >> height >> ratio >> bits;
    // The ratio test is written as a negation so that NaN fails it as well. The exact byte count
    // keeps the row copies below inside `bits`.
    if (in.status() != QDataStream::Ok || width < 0 || height < 0 || width > largestSide ||
        height > largestSide || !(ratio > 0 && ratio <= 16) ||
        bits.size() != qsizetype(width) * height * 4)
        return false;
    if (width == 0 || height == 0) {
        picture = QImage();
        return bits.isEmpty();
    }
    picture = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), bits.constData() + qsizetype(y) * width * 4,
                    size_t(width) * 4);
    picture.setDevicePixelRatio(ratio);
    return true;
}

} // namespace

// stat follows links, so the stamp is that of the file a link leads to. Any failure gives the
// empty stamp, and two empty stamps are equal, which lets an icon kept for a missing file still
// match.
FileStamp FileStamp::of(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool FileStamp::operator==(const FileStamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           sameTime(modified, o.modified) && sameTime(changed, o.changed);
}

IconCache::IconCache(QString file) : m_file(std::move(file)) {}

void IconCache::setEnvironment(const QByteArray& environment) {
    // Must come before the comparison: a later load would put the file's environment and icons
    // over the new ones.
    load();
    if (environment == m_environment)
        return;
    m_environment = environment;
    // With nothing to forget, a new environment alone does not cause a write.
    m_dirty = m_dirty || !m_kept.isEmpty();
    m_kept.clear();
}

std::optional<QImage> IconCache::find(const QString& text, const QString& location,
                                      const FileStamp& now, const QList<IconSource>& others) {
    load();
    const auto kept = m_kept.find(text);
    // The stamps come from the caller; nothing on disk is looked at here. The further sources must
    // match in order as well as in content.
    if (kept == m_kept.end() || kept->location != location || !(kept->stamp == now) ||
        kept->others != others)
        return std::nullopt;
    return givenOut(*kept);
}

QStringList IconCache::othersOf(const QString& text) {
    load();
    QStringList locations;
    const auto kept = m_kept.constFind(text);
    if (kept != m_kept.cend()) {
        for (const IconSource& other : kept->others)
            locations << other.location;
    }
    return locations;
}

std::optional<QImage> IconCache::lastGiven(const QString& text) {
    load();
    const auto kept = m_kept.find(text);
    if (kept == m_kept.end())
        return std::nullopt;
    return givenOut(*kept);
}

QImage IconCache::givenOut(Kept& kept) {
    // Only affects which icons serialized() puts first, so it does not mark the cache dirty.
    kept.used = true;
    return kept.picture;
}

void IconCache::insert(const QString& text, const QString& location, const FileStamp& stamp,
                       const QImage& icon, const QList<IconSource>& others) {
    load();
    m_kept.insert(text,
                  {location, stamp, others.first(qMin(others.size(), mostOthers)), icon, true});
    m_dirty = true;
}

bool IconCache::save() {
    // The flag is only set after load() has run, so an unread file is never overwritten.
    if (!m_dirty)
        return true;
    if (m_file.isEmpty() || !QDir().mkpath(QFileInfo(m_file).path()))
        return false;
    // The old file stays in place until commit() succeeds; on a failure before that the cache
    // remains dirty and a later save tries again.
    QSaveFile out(m_file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray payload = serialized();
    QDataStream stream(&out);
    stream.setVersion(QDataStream::Qt_6_4);
    stream.writeRawData(magic, int(sizeof magic - 1));
    stream << version << payload << quint32(qChecksum(payload));
    if (stream.status() != QDataStream::Ok || !out.commit())
        return false;
    m_dirty = false;
    return true;
}

void IconCache::load() {
    // The flag is set before reading, so a missing or damaged file is tried once, not at each
    // call.
    if (std::exchange(m_loaded, true))
        return;
    QFile in(m_file);
    if (m_file.isEmpty() || !in.open(QIODevice::ReadOnly) || in.size() > largestFile)
        return;
    QDataStream stream(in.readAll());
    stream.setVersion(QDataStream::Qt_6_4);
    char found[sizeof magic - 1] = {};
    quint32 foundVersion = 0, checksum = 0;
    QByteArray payload;
    if (stream.readRawData(found, int(sizeof found)) != int(sizeof found) ||
        std::memcmp(found, magic, sizeof found) != 0)
        return;
    stream >> foundVersion >> payload >> checksum;
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || foundVersion != version ||
        checksum != qChecksum(payload) || !deserialize(payload)) {
        // deserialize may have inserted several entries before it met a bad one.
        m_kept.clear();
        m_environment.clear();
    }
}

QByteArray IconCache::serialized() const {
    // Those given out since the start first: they are what the launcher shows now.
    QList<const QString*> order;
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
        if (it->used)
            order.prepend(&it.key());
        else
            order.append(&it.key());
    }
    // With 250 icons kept and 180 of them used, the file gets those 180 and 20 others; the
    // remaining 50 stay in memory only.
    if (order.size() > mostKept)
        order.resize(mostKept);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << m_environment << quint32(order.size());
    for (const QString* text : order) {
        const Kept& kept = *m_kept.constFind(*text);
        out << *text << kept.location << kept.stamp;
        writeOthers(out, kept.others);
        writePicture(out, kept.picture);
    }
    return bytes;
}

bool IconCache::deserialize(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 count = 0;
    in >> m_environment >> count;
    if (in.status() != QDataStream::Ok || count > quint32(mostKept))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        Kept kept;
        in >> text >> kept.location >> kept.stamp;
        if (in.status() != QDataStream::Ok || !readOthers(in, kept.others) ||
            !readPicture(in, kept.picture))
            return false;
        // `used` is still false here, so an icon nobody asks for in this start falls behind those
        // given out at the next save.
        m_kept.insert(text, kept);
    }
    return in.atEnd();
}
