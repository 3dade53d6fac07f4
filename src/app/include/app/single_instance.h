#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QSocketNotifier;

// One running program per user and X display. The first start holds a lock file for as long
// as it lives and listens on a socket beside it, both in a folder that is the user's alone,
// and holds a second lock, naming that socket, in the temporary folder, where every start
// looks whatever its runtime folder; later starts find a lock taken and hand their command
// through the socket. The locks go with the process that held them, however it ended, so a
// start after a crash simply takes over.
//
// The folder is the user's runtime folder when that is sound, else one of the program's own
// in the temporary folder, else one in the user's cache. Each must be a real folder, not a
// link, owned by the user and open to no one else; nothing is ever made in any other.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // At most this many later starts are listened to at once; a new one puts the longest
    // waiting one off.
    static constexpr int mostCallers = 8;
    // A later start that has not said its word within this long is hung up on.
    static constexpr int callerIdleMs = 2000;
    // A later start with an empty word asks only whether the program runs; it is answered
    // this much later, once a quit sent at the same moment has had its turn.
    static constexpr int askedOnlyMs = 500;

    // Names the lock and socket for the X display `display` (DISPLAY's value).
    explicit SingleInstance(const QString& display, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock when no other program of ours holds it for this display. False when one
    // does, and also when no folder could be had for the lock (unplaced()).
    bool claim();
    // No folder of the user's alone could be had: whether another program runs is unknown,
    // and this one could not be found by later starts.
    bool unplaced() const { return m_unplaced; }
    // The folders claim() looked at and could not use, in the order it tried them.
    QStringList foldersTried() const { return m_tried; }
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

    // Gives up the locks taken so far: the program that holds `heldSocket`'s lock runs.
    bool letGo(const QString& heldSocket);
    void accept();
    void take(int fd);
    void read(Caller* caller);
    void answer(Caller* caller);
    void hangUp(Caller* caller);

    QString m_name;
    QString m_socketPath;
    QStringList m_tried;
    bool m_unplaced = false;
    // One in the folder of the socket and one in the folder every start looks at.
    std::vector<int> m_locks;
    int m_listener = -1;
    QSocketNotifier* m_listening = nullptr;
    std::vector<std::unique_ptr<Caller>> m_callers;
};
