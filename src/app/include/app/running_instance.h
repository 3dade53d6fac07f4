#pragma once

#include "app/command_line.h"

#include <optional>

class SingleInstance;

// Hands this start's command to the program already running for the user and display. Returns
// the exit status when this start is done with that, or nothing when it is the one to run:
// no program ran, or the one that ran has ended meanwhile.
std::optional<int> handToRunningInstance(SingleInstance& instance, StartCommand command);
