#pragma once
#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <functional>

class QTimer;

namespace sp {

class Database;

// Keeps the program's one connection alive across a server restart: when a
// statement finds the connection gone, the program stays up, says so and
// opens the connection again in the background, waiting longer after each
// failed try. Windows keep their data (it is held in memory); work that
// failed with the connection is checked once the server is back (see
// whenBack()). When the heartbeat finds that an administrator ended this
// session, the connection is closed and the user must sign in again.
class ConnectionKeeper : public QObject {
    Q_OBJECT
public:
    enum class State { Connected, Lost, SignedOut };

    explicit ConnectionKeeper(Database& db, QObject* parent = nullptr);

    State state() const { return m_state; }
    // One try at once (also what the timer does); true when connected
    // afterwards. Never throws.
    bool tryNow();
    // Waits between tries: first, then doubled each time, at most max.
    void setBackoff(int firstMs, int maxMs);
    int nextDelayMs() const { return m_delayMs; }
    int attempts() const { return m_attempts; }
    // Runs fn once the connection is back with the session rebuilt, at once
    // when it is there. A second call for the same owner replaces the
    // first; nothing runs for an owner that is gone.
    void whenBack(QObject* owner, std::function<void()> fn);
    int pendingCount() const { return static_cast<int>(m_pending.size()); }
    // The heartbeat found the session ended by an administrator.
    void endedByAdministrator();
    // A new sign-in after the session was ended; also a fresh open.
    void reset();

    static QString lostText();
    static QString backText();
    static QString signedOutText();

signals:
    void stateChanged(sp::ConnectionKeeper::State state, const QString& text);
    // The administrator ended the session (told once).
    void signedOut();

private:
    void onLost();
    void schedule();
    void setState(State s, const QString& text);
    void runPending();

    Database& m_db;
    QTimer* m_timer;
    State m_state = State::Connected;
    int m_firstMs = 1000;
    int m_maxMs = 30000;
    int m_delayMs = 1000;
    int m_attempts = 0;
    bool m_inTry = false;
    QHash<QObject*, QPair<QPointer<QObject>, std::function<void()>>> m_pending;
};

} // namespace sp
