/*
 * Keeps the one connection usable after it drops. The database's connectionLost signal moves the
 * keeper to Lost and starts a single-shot timer. Each timer run is one tryNow(): it reconnects,
 * then sends a heartbeat. A failed try schedules the next one with a doubled delay. A success
 * resets the delay and runs the callbacks queued by whenBack(). A heartbeat that reports the
 * session as Ended sends the keeper to SignedOut, and there it stays until reset().
 */
#include "shell/ConnectionKeeper.h"

#include "platform/Database.h"
#include "shell/CommonFun.h"
#include "shell/OnlineSession.h"

#include <QTimer>
#include <algorithm>

namespace sp {

ConnectionKeeper::ConnectionKeeper(Database& db, QObject* parent) : QObject(parent), m_db(db)
{
    m_timer = new QTimer(this);
    // Single-shot, so each failed try schedules the next one itself with the grown delay.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { tryNow(); });
    connect(&m_db, &Database::connectionLost, this, &ConnectionKeeper::onLost);
}

QString ConnectionKeeper::lostText()
{
    return QStringLiteral("与服务器的连接已断开，正在重新连接…");
}

QString ConnectionKeeper::backText()
{
    return QStringLiteral("已重新连接到服务器");
}

QString ConnectionKeeper::signedOutText()
{
    return QStringLiteral("管理员已结束您的会话，您已退出登录。窗口中未保存的修改仍然保留，"
                          "请重新登陆后再保存。");
}

void ConnectionKeeper::setBackoff(int firstMs, int maxMs)
{
    // Clamped: setBackoff(0, 0) gives a first and a maximum wait of 1 ms each.
    m_firstMs = std::max(firstMs, 1);
    m_maxMs = std::max(maxMs, m_firstMs);
    m_delayMs = m_firstMs;
}

void ConnectionKeeper::setState(State s, const QString& text)
{
    const bool changed = s != m_state;
    m_state = s;
    if (changed)
        emit stateChanged(s, text);
}

void ConnectionKeeper::onLost()
{
    // Called from inside the failing statement: nothing is done on the
    // connection here, the tries run from the timer.
    if (m_state == State::SignedOut)
        return;
    WriteLog(QStringLiteral("connection lost: %1").arg(m_db.uri().toString(false)));
    setState(State::Lost, lostText());
    // During a try, a loss signalled from inside reconnect or heartbeat does not start the timer;
    // the try's own failure path schedules instead.
    if (!m_inTry && !m_timer->isActive())
        schedule();
}

void ConnectionKeeper::schedule()
{
    m_timer->start(m_delayMs);
    // The current delay is used and then doubled. With 1000 and 30000 the waits are 1000, 2000,
    // 4000, 8000, 16000, 30000 and then 30000 again.
    m_delayMs = std::min(m_delayMs * 2, m_maxMs);
}

bool ConnectionKeeper::tryNow()
{
    if (m_state == State::SignedOut || m_inTry)
        return false;
    // Already connected: no reconnect, only the queued callbacks run.
    if (m_state == State::Connected && !m_db.isLost()) {
        // Nothing went: a connection closed on purpose is not opened here.
        if (!m_db.isOpen())
            return false;
        runPending();
        return true;
    }
    m_inTry = true;
    ++m_attempts;
    bool ok = false;
    try {
        m_db.reconnect();
        // The session's row (with the new server process) is what the
        // other stations see; an ended session is not written again.
        online::Beat beat = online::Beat::Alive;
        try {
            beat = online::heartbeat(m_db);
        } catch (const DbError& e) {
            // Only a connection that went again makes this try fail.
            if (e.kind() == DbError::ConnectionLost)
                throw;
            WriteLog(QStringLiteral("heartbeat after reconnect: ") + e.message());
        }
        // m_inTry is cleared first, and the early return skips the backoff reset and the
        // callbacks.
        if (beat == online::Beat::Ended) {
            m_inTry = false;
            endedByAdministrator();
            return false;
        }
        ok = m_db.isOpen() && !m_db.isLost();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("reconnect: %1").arg(QString::fromUtf8(e.what())));
    }
    m_inTry = false;
    if (!ok) {
        // Assigned directly, not through setState, so a failed try emits no stateChanged.
        m_state = State::Lost;
        if (!m_timer->isActive())
            schedule();
        return false;
    }
    m_timer->stop();
    m_delayMs = m_firstMs;
    WriteLog(QStringLiteral("reconnected: %1").arg(m_db.uri().toString(false)));
    setState(State::Connected, backText());
    runPending();
    // A callback may have lost the connection again, so the state is read afresh.
    return m_state == State::Connected;
}

void ConnectionKeeper::whenBack(QObject* owner, std::function<void()> fn)
{
    // QHash::insert replaces an earlier entry for the same owner. The QPointer becomes null if the
    // owner is deleted before the callback runs.
    m_pending.insert(owner, qMakePair(QPointer<QObject>(owner), std::move(fn)));
    if (m_state == State::Connected && m_db.isOpen() && !m_db.isLost())
        runPending();
}

void ConnectionKeeper::runPending()
{
    // Each entry is erased before its call, so a callback that calls whenBack again is kept. The
    // state is checked on every pass, so a fresh loss leaves the remaining entries queued.
    while (!m_pending.isEmpty() && m_state == State::Connected) {
        auto it = m_pending.begin();
        const QPointer<QObject> owner = it.value().first;
        const std::function<void()> fn = it.value().second;
        m_pending.erase(it);
        if (!owner)
            continue;
        try {
            fn();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("after reconnect: %1").arg(QString::fromUtf8(e.what())));
            // A failing callback is logged and shown to the user; the remaining entries still run.
            ShowTip(QString::fromUtf8(e.what()));
        }
    }
}

void ConnectionKeeper::endedByAdministrator()
{
    if (m_state == State::SignedOut)
        return;
    m_timer->stop();
    WriteLog(QStringLiteral("session ended by an administrator"));
    setState(State::SignedOut, signedOutText());
    // The owner closes the connection: nothing more is written under the
    // ended session, while the windows keep what they hold.
    emit signedOut();
}

// No stateChanged is emitted here, and the queued callbacks are kept.
void ConnectionKeeper::reset()
{
    m_timer->stop();
    m_delayMs = m_firstMs;
    m_attempts = 0;
    m_state = State::Connected;
}

} // namespace sp
