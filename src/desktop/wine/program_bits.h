#pragma once

#include <QByteArray>
#include <QString>

namespace wine {

// What a Windows program file is built for, read from its headers: a 64-bit or 32-bit PE
// program, a 16-bit one (Windows 3.x's NE, or a DOS program: an MZ header and nothing after
// it, or a .com without any header), or none of these (Wine is left to say what it is).
enum class ProgramBits { bits64, bits32, bits16, unknown };

// Reads the program's kind from `head`, the first bytes of the file named `name`.
ProgramBits programBits(const QByteArray& head, const QString& name);

// How many of a program's first bytes programBits needs to tell.
constexpr qsizetype programHeadSize = 4096;

// Whether Wine runs programs of that kind only with its 32-bit half.
constexpr bool needs32BitWine(ProgramBits bits) {
    return bits == ProgramBits::bits32 || bits == ProgramBits::bits16;
}

// Whether the Wine installed as `wine` (a path on PATH) has its 32-bit half: the 32-bit
// Windows side of its library (i386-windows/ntdll.dll), beside the program or in the
// multiarch folder, where Wine's own builds and Debian's packages put it.
bool has32BitWine(const QString& wine);

} // namespace wine
