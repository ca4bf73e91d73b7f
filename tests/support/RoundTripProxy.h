#pragma once
#include "platform/DbUri.h"

#include <atomic>
#include <memory>
#include <thread>

namespace sp::test {

// A TCP relay between a client and a database server that counts round
// trips: each time the client speaks again after the server has answered.
// Connections opened through uri() are counted; the relay runs on a thread
// of its own so that a blocking client can be measured.
class RoundTripProxy {
public:
    // Relays to the server of target (a PostgreSQL URI).
    explicit RoundTripProxy(const DbUri& target);
    ~RoundTripProxy();
    RoundTripProxy(const RoundTripProxy&) = delete;
    RoundTripProxy& operator=(const RoundTripProxy&) = delete;

    // target with host and port of the relay.
    DbUri uri() const;
    long roundTrips() const { return m_trips.load(); }
    void reset() { m_trips.store(0); }

    // The next time a client sends COMMIT, its connection is cut: with
    // forwardFirst the server receives the COMMIT and its answer is thrown
    // away (a commit whose answer was lost), otherwise the COMMIT never
    // reaches the server. Later connections are relayed as usual.
    void cutAtCommit(bool forwardFirst)
    {
        m_forwardCommit.store(forwardFirst);
        m_cutArmed.store(true);
    }
    bool cutDone() const { return m_cutDone.load(); }

private:
    void run();

    DbUri m_target;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<long> m_trips{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cutArmed{false};
    std::atomic<bool> m_forwardCommit{false};
    std::atomic<bool> m_cutDone{false};
    std::thread m_thread;
};

} // namespace sp::test
