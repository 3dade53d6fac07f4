#include "bar/bar_window.h"

#include "bar/gaze.h"
#include "desktop/shell.h"

void Form1::updateGaze() {
    const QPoint pointer = m_shell.cursorPos();
    if (const std::optional<int> frame = GazeFrame(pointer.x(), pointer.y()))
        Image9->setPicture(Image8[*frame]->picture());
}

// Shown eyes keep their last picture until Timer1's first tick looks at the pointer.
void Form1::followPointer(bool follow) {
    m_moved = follow;
    if (!follow) {
        Timer1.stop();
        m_shell.watchPointer({});
        return;
    }
    m_motionReported = m_shell.watchPointer([this] { pointerMoved(); });
    Timer1.setSingleShot(m_motionReported);
    Timer1.start();
}

void Form1::pointerMoved() {
    if (!eyesShown())
        return;
    if (Timer1.isActive()) {
        m_moved = true;
        return;
    }
    updateGaze();
    Timer1.start();
}

void Form1::Timer1_Timer() {
    if (!eyesShown())
        return;
    if (m_motionReported) {
        if (!m_moved)
            return;
        m_moved = false;
        Timer1.start();
    }
    updateGaze();
}
