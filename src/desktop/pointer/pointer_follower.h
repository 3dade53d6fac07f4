#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class PointerDisplay;
class QTimer;

// Follows the pointer for whoever shows where it is: one look at each beat of the pace while
// the pointer moves, none while it rests. A resting pointer is listened to, and its first move
// is looked at at once; from then on the display stays unheard and the pace sets the looks, so
// a mouse that reports a thousand times a second costs no more than the pace. The pointer
// rests when a look finds it where the last one did: then listening starts again, and one more
// look, asked after it has begun, catches a move made in between. The display is asked a few
// beats ahead, so a moving pointer costs one question sent per so many beats, not one each:
// every question wakes the display's server, which then takes the processor from the program
// before the program can go back to sleep. Where the display reports no
// motion, the pace ticks for as long as someone follows and every tick looks.
class PointerFollower : public QObject {
    Q_OBJECT
public:
    explicit PointerFollower(PointerDisplay& display, QObject* parent = nullptr);
    ~PointerFollower() override;

    // Calls `seen` with the pointer's position at the first look, one beat of `pace` from now,
    // and then whenever a look finds it somewhere else, until called with an empty function.
    // The display keeps the beat where it can; `pace` ticks where it cannot.
    void follow(QTimer& pace, std::function<void(QPoint)> seen);

private:
    void next();
    void look(std::optional<QPoint> pointer);
    void moved();
    void answered(std::optional<QPoint> pointer);
    void listen(bool on);
    void deliver(QPoint pointer);

    PointerDisplay& m_display;
    QTimer* m_pace = nullptr;
    std::function<void(QPoint)> m_seen;
    // Whether the display reports motion; without it the pace polls.
    bool m_reported = false;
    bool m_listening = false;
    // Questions the display times still on their way; each answer is the next look.
    int m_unanswered = 0;
    // Where the last look found the pointer, since following began.
    std::optional<QPoint> m_last;
};
