#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace wine {

// Starts `program` (a full path) with `arguments` in `folder`, without a shell, keeping our
// standard streams and nothing else of ours, and calls `ended` from the event loop with its
// exit status (-1 when a signal ended it) once it ends. The process is our child only until
// then: it is never waited for on the windows' thread, never killed by us, and leaves no
// zombie. False when it could not be started at all.
bool startWatched(const QString& program, const QStringList& arguments, const QString& folder,
                  std::function<void(int status)> ended);

} // namespace wine
