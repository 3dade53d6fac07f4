#pragma once

namespace heap {

// Hands the pages of freed memory back to the system. The C library keeps what a burst of
// work freed, scattered between what stays in use, and later bursts touch those pages anew:
// a resident program's memory would creep up with every showing of a window.
void giveBackFreed();

} // namespace heap
