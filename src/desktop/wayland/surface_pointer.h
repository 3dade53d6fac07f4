#pragma once

#include "pointer/pointer_display.h"

#include <QObject>

// Pointer motion on Wayland, where no client may see the pointer outside its own surfaces:
// motion over the program's windows, and its leaving them. The toolkit's pointer position
// then stays where the pointer was last seen, so the eyes rest looking there; nothing is
// asked of the compositor while the pointer is elsewhere.
class SurfacePointer : public QObject, public PointerDisplay {
    Q_OBJECT
public:
    // Whether the program is on a Wayland display, the one place this watch is for.
    static bool applies();

    explicit SurfacePointer(QObject* parent = nullptr);
    ~SurfacePointer() override;

    void start();
    void stop();

    bool reportsMotion() override { return true; }
    void listen(bool on) override;
    std::optional<QPoint> position() override;

signals:
    void moved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_started = false;
    // Where the pointer came into a window, until it moves there: the toolkit's own pointer
    // position follows motion and presses, not the coming in.
    std::optional<QPoint> m_entered;
};
