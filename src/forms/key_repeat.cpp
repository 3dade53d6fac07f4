/*
 * Remembers the latest key release seen by an application-wide event filter and compares a press
 * with it. watch() has to run first, once the application object exists; until then isRepeat() has
 * Qt's own repeat mark alone to go by.
 */
#include "forms/key_repeat.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

struct Release {
    int key = 0;
    quint32 scanCode = 0;
    quint64 time = 0;
};

Release lastRelease;

class ReleaseWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* release = static_cast<const QKeyEvent*>(event);
            lastRelease = {release->key(), release->nativeScanCode(), release->timestamp()};
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace keyRepeat {

void watch() {
    static ReleaseWatcher* watcher = nullptr;
    // Without an application the pointer stays null, so a later call can still install the filter;
    // after that, further calls do nothing.
    if (watcher || !qApp)
        return;
    watcher = new ReleaseWatcher(qApp);
    qApp->installEventFilter(watcher);
}

bool isRepeat(const QKeyEvent* press) {
    if (press->isAutoRepeat())
        return true;
    // Events made up without a time, as tests and some senders make them, carry 0.
    return press->timestamp() != 0 && press->timestamp() == lastRelease.time &&
           press->key() == lastRelease.key && press->nativeScanCode() == lastRelease.scanCode;
}

} // namespace keyRepeat
