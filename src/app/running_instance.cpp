#include "app/running_instance.h"

#include "app/single_instance.h"

#include <cstdio>

namespace {

// Long enough for a program that has only just started to come to listening.
constexpr int answerTimeoutMs = 10000;

void sayUnplaced(const SingleInstance& instance, const char* outcome) {
    std::fprintf(stderr, "tenmado: no folder of this user's alone for the lock (tried %s); %s\n",
                 instance.foldersTried().join(QStringLiteral(", ")).toLocal8Bit().constData(),
                 outcome);
}

} // namespace

std::optional<int> handToRunningInstance(SingleInstance& instance, StartCommand command) {
    if (instance.claim())
        return command == StartCommand::quit ? std::optional<int>(0) : std::nullopt;
    if (instance.unplaced()) {
        // Without a lock no command can reach a program that may run; the bar itself still
        // starts, since refusing it would leave the user with nothing.
        if (command != StartCommand::none) {
            sayUnplaced(instance, "no running program can be reached");
            return 1;
        }
        sayUnplaced(instance, "starting, but a later start will not find this one");
        return std::nullopt;
    }
    // Without a command the running program is still asked: one that is ending holds its lock
    // until it has gone, and this start then runs in its place.
    const QByteArray word = command == StartCommand::none ? QByteArray() : commandWord(command);
    bool claimed = false;
    if (instance.send(word, answerTimeoutMs, &claimed)) {
        if (command == StartCommand::none)
            std::fputs("tenmado: already running on this display; leaving it as it is\n", stderr);
        return 0;
    }
    if (claimed)
        return command == StartCommand::quit ? std::optional<int>(0) : std::nullopt;
    std::fputs("tenmado: the running program did not answer\n", stderr);
    return 1;
}
