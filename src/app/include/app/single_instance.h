#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

// One running program per user and X display. The first start holds a lock file for as long
// as it lives and listens on a socket beside it, both in the user's runtime folder; later
// starts find the lock taken and hand their command through the socket. The lock goes with
// the process that held it, however it ended, so a start after a crash simply takes over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Names the lock and socket for the X display `display` (DISPLAY's value).
    explicit SingleInstance(const QString& display, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock when no other program of ours holds it for this display.
    bool claim();
    // Once claimed: answers commands from later starts of the same user, on the event loop.
    bool listen();
    // Not claimed: hands `word` to the running program and waits for it to be carried out.
    // Also waits, within `timeoutMs`, for a program still starting to listen. Returns false
    // when no answer came; `*claimed` is set when the other program ended meanwhile and this
    // one holds the lock now. Needs no application object.
    bool send(const QByteArray& word, int timeoutMs, bool* claimed);

    QString socketPath() const { return m_socketPath; }

signals:
    // A later start's command. The answer goes back once the slots have returned.
    void commandReceived(const QByteArray& word);

private:
    struct Caller;

    void accept();
    void read(Caller* caller);
    void hangUp(Caller* caller);

    QString m_lockPath;
    QString m_socketPath;
    int m_lock = -1;
    int m_listener = -1;
    QSocketNotifier* m_listening = nullptr;
    std::vector<std::unique_ptr<Caller>> m_callers;
};
