/*
 * Tells from a program's first bytes whether it is a 16, 32 or 64-bit one, and from the folders
 * around a Wine binary whether its 32-bit Windows library is installed. The two checks share no
 * state.
 */
#include "wine/program_bits.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace {

constexpr quint16 machineI386 = 0x14C;
constexpr quint16 machineAmd64 = 0x8664;
constexpr quint16 machineArm64 = 0xAA64;

} // namespace

namespace wine {

ProgramBits programBits(const QByteArray& head, const QString& name) {
    if (!head.startsWith("MZ") && !head.startsWith("ZM")) {
        // A .com has no header at all: a DOS program, as Windows starts it.
        return name.endsWith(QLatin1String(".com"), Qt::CaseInsensitive) ? ProgramBits::bits16
                                                                         : ProgramBits::unknown;
    }
    // The offset read next takes the four bytes at 0x3C, so the head must reach 0x40.
    if (head.size() < 0x40)
        return ProgramBits::bits16;
    const quint32 next = qFromLittleEndian<quint32>(head.constData() + 0x3C);
    // Leaves room for the mark and the two machine bytes after it: in a 4096-byte head the last
    // offset accepted is 4090. The size is at least 0x40 here, so the subtraction cannot wrap.
    if (next > quint32(head.size()) - 6)
        return ProgramBits::bits16;
    const QByteArrayView at = QByteArrayView(head).sliced(next);
    if (at.startsWith("PE\0\0")) {
        const quint16 machine = qFromLittleEndian<quint16>(at.data() + 4);
        if (machine == machineI386)
            return ProgramBits::bits32;
        if (machine == machineAmd64 || machine == machineArm64)
            return ProgramBits::bits64;
        return ProgramBits::unknown;
    }
    // NE (Windows 3.x), LE and LX (VxDs, OS/2) and plain DOS programs alike.
    return ProgramBits::bits16;
}

bool has32BitWine(const QString& wine) {
    // Links are resolved first: if /usr/bin/wine leads to /opt/wine/bin/wine, the libraries are
    // sought under /opt/wine.
    const QDir bin = QFileInfo(QFileInfo(wine).canonicalFilePath()).absoluteDir();
    const QString root = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("..")));
    for (const char* library : {"lib/wine", "lib/i386-linux-gnu/wine", "lib32/wine"}) {
        const QString dll = root + QLatin1Char('/') + QLatin1String(library) +
                            QStringLiteral("/i386-windows/ntdll.dll");
        if (QFileInfo(dll).isFile())
            return true;
    }
    return false;
}

} // namespace wine
