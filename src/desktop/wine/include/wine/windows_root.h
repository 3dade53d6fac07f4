#pragma once

#include <QString>
#include <QStringList>

namespace wine {

// The drive ("D:") or network share ("\\server\share") a Windows path starts from; empty for
// any other path.
QString windowsRoot(const QString& path);

// The long names a short name ("PROGRA~1") in the Windows path `path` may stand for, where
// several fit and the prefix cannot tell which; else none.
QStringList shortNameChoices(const QString& path);

} // namespace wine
