#include "bar/bar_window.h"

#include "bar/gaze.h"
#include "desktop/shell.h"

void Form1::updateGaze(QPoint pointer) {
    if (const std::optional<int> frame = GazeFrame(pointer.x(), pointer.y()))
        Image9->setPicture(Image8[*frame]->picture());
}

// Shown eyes keep their last picture until the first look, one beat of Timer1 later. Their
// ten pictures are read as they are shown, so the first looks of a moving pointer read no file.
void Form1::followPointer(bool follow) {
    if (!follow) {
        m_shell.followPointer(Timer1, nullptr);
        return;
    }
    for (Image* frame : Image8)
        frame->picture();
    m_shell.followPointer(Timer1, [this](QPoint pointer) { updateGaze(pointer); });
}
