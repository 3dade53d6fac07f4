#pragma once

#include <QString>

namespace wine {

// The drive ("D:") or network share ("\\server\share") a Windows path starts from; empty for
// any other path.
QString windowsRoot(const QString& path);

} // namespace wine
