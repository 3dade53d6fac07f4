#pragma once

#include <QPoint>

#include <functional>
#include <optional>

// What following the pointer needs of a display. This one can only be asked where the pointer
// is, as the toolkit knows it; displays that can do more say so.
class PointerDisplay {
public:
    virtual ~PointerDisplay() = default;

    // Whether motion is reported: listen() then works.
    virtual bool reportsMotion() { return false; }
    // From now on calls motion() at the pointer's moves, or no longer. A question asked after
    // listening again is answered after listening has begun, so no move falls between the two.
    virtual void listen(bool) {}

    // Where the pointer is now, in device-independent pixels of the virtual desktop; nothing
    // where the display cannot say.
    virtual std::optional<QPoint> position();

    // Asks where the pointer will be `ms` milliseconds from now and each `ms` after that,
    // `count` times, timed by the display's own clock; each answer comes to answered() from the
    // event loop in turn, and a question asked meanwhile waits behind them. Until the last has
    // come, nothing else is asked of the display: position() would wait for them too. False
    // where the display keeps no time: the asker then waits itself.
    virtual bool askIn(int /*ms*/, int /*count*/) { return false; }

    std::function<void()> motion;
    std::function<void(std::optional<QPoint>)> answered;
};
