#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Pointer motion anywhere on the screen, as the X server reports it: raw motion of the master
// pointers, selected on the root window through the application's own X connection. Nothing
// is selected while stopped, so an idle pointer and a stopped watch cost nothing at all.
class PointerMotion : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit PointerMotion(QObject* parent = nullptr);
    ~PointerMotion() override;

    // Whether the display can report motion at all (an X server with XInput 2).
    bool available() const { return m_opcode != 0; }

    // Returns false, and selects nothing, where motion cannot be reported.
    bool start();
    void stop();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void moved();

private:
    void select(bool on);

    quint32 m_root = 0;
    quint8 m_opcode = 0;
    bool m_started = false;
    bool m_filtering = false;
};
