#pragma once

#include "pointer/pointer_display.h"

#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

// The pointer, as the X server reports it, over a connection of the pointer's own: motion is
// raw motion of the master pointers selected on the root window, and the server's clock times
// the questions asked at the pace, so a beat costs the program a single wake-up: the answer's
// arrival. On the toolkit's connection each answer would wake its event reader thread first,
// and a timed question would hold up every drawing behind it. Motion and questions share the
// one connection, so the server takes them in the order they were asked. The connection is
// opened when the pointer is first followed: a program whose eyes stay hidden never opens it.
class PointerConnection : public QObject, public PointerDisplay {
    Q_OBJECT
public:
    PointerConnection();
    ~PointerConnection() override;

    // Whether there is an X server to ask at all.
    static bool available();

    bool reportsMotion() override;
    void listen(bool on) override;
    std::optional<QPoint> position() override;
    bool askIn(int ms, int count) override;

private:
    bool open();
    void findServerTime();
    void read();
    void readQueued();
    bool isMotion(const void* event) const;

    xcb_connection_t* m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    unsigned m_root = 0;
    unsigned m_serverTime = 0;
    // The questions timed by the server, in the order they were asked: a few at most, and
    // kept in one buffer that the beats reuse.
    std::vector<unsigned> m_asked;
    quint8 m_input = 0;
    quint8 m_sync = 0;
    bool m_failed = false;
};
