#pragma once

// How the program talks to the X server, settled around the making of the application object.
namespace display {

// Before the application object connects: every picture goes to the server in the request
// that draws it, not through shared memory. The bar draws a few hundred bytes a minute, and
// with shared memory each drawing first waits for the server to let go of the last one: a
// round trip that wakes the program twice more than the drawing itself.
void beforeConnecting();

// After it: programs started from the launcher get the environment the program was given.
void afterConnecting();

// Sends what waits for the X server now, not when the event loop next goes to sleep: a window
// just shown is mapped while the program goes on making the rest.
void flush();

} // namespace display
