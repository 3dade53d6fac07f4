#include "bar/bar_window.h"

#include "bar/gaze.h"
#include "desktop/shell.h"

void Form1::updateGaze() {
    const QPoint pointer = m_shell.cursorPos();
    if (const std::optional<int> frame = GazeFrame(pointer.x(), pointer.y()))
        Image9->setPicture(Image8[*frame]->picture());
}
