#include "wine/watched_process.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int pollMs = 200;

// The status once `pid` has ended, reaping it; nothing while it runs.
std::optional<int> endedStatus(pid_t pid) {
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return std::nullopt;
    if (got < 0)
        return -1; // reaped elsewhere: its status is lost
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process descriptor becomes readable when its process ends, so nothing is asked before.
// Kernels without them are asked a few times a second instead, while the process runs.
void watch(pid_t pid, std::function<void(int)> ended) {
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        auto* notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                         [notifier, pid, pidfd, ended = std::move(ended)] {
                             const std::optional<int> status = endedStatus(pid);
                             if (!status)
                                 return;
                             notifier->setEnabled(false);
                             notifier->deleteLater();
                             close(pidfd);
                             ended(*status);
                         });
        return;
    }
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, ended = std::move(ended)] {
        if (const std::optional<int> status = endedStatus(pid)) {
            timer->stop();
            timer->deleteLater();
            ended(*status);
        }
    });
    timer->start(pollMs);
}

} // namespace

namespace wine {

bool startWatched(const QString& program, const QStringList& arguments, const QString& folder,
                  std::function<void(int status)> ended) {
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(folder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The program starts with no signal blocked or ignored that we block or ignore.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    watch(pid, std::move(ended));
    return true;
}

} // namespace wine
