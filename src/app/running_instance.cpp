/*
 * Tries the lock first and the socket second, so a start either becomes the running program or
 * ends with an exit status.
 */
#include "app/running_instance.h"

#include "app/single_instance.h"

#include <cstdio>

namespace {

// Long enough for a program that has only just started to come to listening.
constexpr int answerTimeoutMs = 10000;

} // namespace

std::optional<int> handToRunningInstance(SingleInstance& instance, StartCommand command) {
    // With nothing running, quit has nothing to end and succeeds without starting the program.
    if (instance.claim())
        return command == StartCommand::quit ? std::optional<int>(0) : std::nullopt;
    if (command == StartCommand::none) {
        std::fputs("tenmado: already running on this display; leaving it as it is\n", stderr);
        return 0;
    }
    bool claimed = false;
    if (instance.send(commandWord(command), answerTimeoutMs, &claimed))
        return 0;
    // send() took the lock after its holder ended, so this start goes on as the first.
    if (claimed)
        return command == StartCommand::quit ? std::optional<int>(0) : std::nullopt;
    std::fputs("tenmado: the running program did not answer\n", stderr);
    return 1;
}
