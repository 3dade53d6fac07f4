#include "bar/bar_window.h"

#include "bar/gaze.h"
#include "desktop/shell.h"

void Form1::updateGaze(QPoint pointer) {
    if (const std::optional<int> frame = GazeFrame(pointer.x(), pointer.y()))
        Image9->setPicture(Image8[*frame]->picture());
}

// Shown eyes keep their last picture until the first look, one beat of Timer1 later.
void Form1::followPointer(bool follow) {
    if (follow)
        m_shell.followPointer(Timer1, [this](QPoint pointer) { updateGaze(pointer); });
    else
        m_shell.followPointer(Timer1, nullptr);
}
