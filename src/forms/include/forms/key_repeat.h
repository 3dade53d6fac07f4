#pragma once

class QKeyEvent;

// Tells the presses of a key held down from a press of its own. While a key is held, the X
// server sends a release and a press with the same time for each repeat; Qt marks them as
// repeats only when it finds both in its queue at once, which it often does not. A press that
// follows the release of the same key at the same time is a repeat all the same.
namespace keyRepeat {

// Starts watching the releases of every key in the program; the earlier, the surer.
void watch();

// Whether `press` repeats a key held down, perhaps since before the window it reaches was shown.
bool isRepeat(const QKeyEvent* press);

} // namespace keyRepeat
