#pragma once

#include <QPoint>

#include <optional>

struct xcb_connection_t;

// Where the pointer is, asked of the X server over a connection of the program's own. The
// answer comes straight back to the thread that asks. On the toolkit's connection, its event
// reader thread wakes for every answer and hands it on, a third of the wake-ups and a quarter
// of the time of the eyes' tick. The connection is opened on the first question, so a program
// whose eyes stay hidden never opens it; nothing is ever selected on it.
class PointerPosition {
public:
    PointerPosition() = default;
    ~PointerPosition();
    PointerPosition(const PointerPosition&) = delete;
    PointerPosition& operator=(const PointerPosition&) = delete;

    // In the toolkit's device-independent pixels, like the rest of the program's positions;
    // nothing where the display cannot be asked.
    std::optional<QPoint> position();

private:
    bool connect();

    xcb_connection_t* m_connection = nullptr;
    unsigned m_root = 0;
    bool m_failed = false;
};
