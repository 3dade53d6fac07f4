#pragma once

#include <QString>

namespace wine {

// Whether `name` is spelt as the short name Windows 95 gave a long one: up to six characters
// of it, "~", a number, and up to three of its extension ("PROGRA~1", "MYDOCU~1", "LONGNA~12.HTM").
bool isShortName(const QString& name);

// Whether the short name `shortName` may be the one Windows made for `longName`: the first
// letters of the long name without blanks and dots, upper case, in the system's code page
// (CP932) so a Japanese letter counts two, as many as the number leaves room for, and the
// first three of its extension. The number says which of the long names alike it is, in the
// order they were made, which the folder no longer tells; it is not compared. A long name that
// is itself a short one (README.TXT, readme.txt) never got a short name of this form.
bool mayBeShortNameOf(const QString& shortName, const QString& longName);

} // namespace wine
