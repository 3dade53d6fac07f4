#pragma once

class QWidget;

namespace x11 {

// While `window` is shown it has the keyboard: it takes it once it is on the screen, however
// it was shown (a click on the bar, a key binding, a menu that let go of the keyboard just
// now). Hidden while it still has it, it gives it back to the window the user had it in
// before, which some window managers would leave to the root window or to whatever lies under
// the pointer. A click elsewhere in between is the user's choice and stays. Does nothing where
// there is no X11 display.
void lendKeyboard(QWidget* window);

} // namespace x11
