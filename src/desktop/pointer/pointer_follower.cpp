#include "pointer/pointer_follower.h"

#include "pointer/pointer_display.h"

#include <QTimer>

PointerFollower::PointerFollower(PointerDisplay& display, QObject* parent)
    : QObject(parent), m_display(display) {
    m_display.motion = [this] { moved(); };
    m_display.answered = [this](std::optional<QPoint> pointer) { answered(pointer); };
}

PointerFollower::~PointerFollower() {
    listen(false);
    m_display.motion = nullptr;
    m_display.answered = nullptr;
}

void PointerFollower::follow(QTimer& pace, std::function<void(QPoint)> seen) {
    if (m_pace) {
        m_pace->stop();
        disconnect(m_pace, nullptr, this, nullptr);
    }
    listen(false);
    m_pace = nullptr;
    m_last.reset();
    m_seen = std::move(seen);
    if (!m_seen)
        return;
    m_pace = &pace;
    connect(m_pace, &QTimer::timeout, this, [this] { look(m_display.position()); });
    m_reported = m_display.reportsMotion();
    m_pace->setSingleShot(m_reported);
    if (m_reported)
        next();
    else
        m_pace->start();
}

namespace {

// Beats asked for at once: two questions a write. A resting pointer is then heard up to one
// beat later than a pointer asked one beat at a time would be: more would save a little more
// and leave a pointer that rests for a moment a beat behind at its next move.
constexpr int beatsAhead = 2;

} // namespace

// Questions still on their way from before are as good as new ones.
void PointerFollower::next() {
    if (m_unanswered > 0)
        return;
    if (m_display.askIn(m_pace->interval(), beatsAhead))
        m_unanswered = beatsAhead;
    else
        m_pace->start();
}

void PointerFollower::answered(std::optional<QPoint> pointer) {
    if (m_unanswered > 0)
        --m_unanswered;
    if (m_seen)
        look(pointer);
}

void PointerFollower::look(std::optional<QPoint> pointer) {
    if (!m_reported) {
        if (pointer)
            deliver(*pointer);
        return;
    }
    if (!pointer || !m_last || *pointer != *m_last) {
        if (pointer)
            deliver(*pointer);
        next();
        return;
    }
    // At rest: the answers still due look again, and listening starts after the last.
    if (m_unanswered > 0)
        return;
    listen(true);
    const std::optional<QPoint> again = m_display.position();
    if (!again || *again == *pointer)
        return;
    listen(false);
    deliver(*again);
    next();
}

void PointerFollower::moved() {
    if (!m_listening || !m_seen)
        return;
    listen(false);
    if (const std::optional<QPoint> pointer = m_display.position())
        deliver(*pointer);
    next();
}

void PointerFollower::listen(bool on) {
    if (on == m_listening)
        return;
    m_listening = on;
    m_display.listen(on);
}

void PointerFollower::deliver(QPoint pointer) {
    const bool changed = !m_last || pointer != *m_last;
    m_last = pointer;
    if (changed)
        m_seen(pointer);
}
