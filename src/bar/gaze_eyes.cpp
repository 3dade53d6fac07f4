#include "bar/bar_window.h"

#include "bar/gaze.h"
#include "desktop/shell.h"

void Form1::updateGaze(QPoint pointer) {
    m_lastLook = pointer;
    m_looked = true;
    if (const std::optional<int> frame = GazeFrame(pointer.x(), pointer.y()))
        Image9->setPicture(Image8[*frame]->picture());
}

// Shown eyes keep their last picture until Timer1's first tick looks at the pointer.
void Form1::followPointer(bool follow) {
    Timer1.stop();
    listen(false);
    m_looked = false;
    if (!follow)
        return;
    m_motionReported = m_shell.watchPointer([this] { pointerMoved(); });
    m_listening = m_motionReported;
    Timer1.setSingleShot(m_motionReported);
    Timer1.start();
}

void Form1::listen(bool on) {
    if (on == m_listening)
        return;
    m_listening = on;
    m_shell.watchPointer(on ? std::function<void()>([this] { pointerMoved(); }) : nullptr);
}

// The first move after a rest is answered at once. From then on the eyes stop listening and
// look again at Timer1's pace, so a mouse that reports a thousand times a second costs no
// more than the tick.
void Form1::pointerMoved() {
    if (!eyesShown() || Timer1.isActive())
        return;
    updateGaze(m_shell.cursorPos());
    listen(false);
    Timer1.start();
}

void Form1::Timer1_Timer() {
    if (!eyesShown())
        return;
    const QPoint pointer = m_shell.cursorPos();
    if (!m_motionReported) {
        updateGaze(pointer);
        return;
    }
    // Still moving (or the first look since shown): the eyes look, and look again at the next
    // tick. While they follow, nothing is asked of the display but the pointer.
    if (!m_looked || pointer != m_lastLook) {
        listen(false);
        updateGaze(pointer);
        Timer1.start();
        return;
    }
    // At rest: the eyes wait for the next move. Looking once more after listening again leaves
    // no moment in which a move goes unseen.
    listen(true);
    const QPoint again = m_shell.cursorPos();
    if (again == pointer)
        return;
    listen(false);
    updateGaze(again);
    Timer1.start();
}
