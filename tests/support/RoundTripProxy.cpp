/*
 * Relays TCP traffic between local clients and one database server on a background thread,
 * counting round trips and, when armed, cutting one connection at its COMMIT. The constructor
 * binds a loopback listener on a kernel-chosen port, opens a wake pipe and starts run(); the
 * destructor sets m_stop and writes to the pipe, then joins. run() polls the listener, the pipe
 * and both sockets of every relayed pair, copying bytes each way. The counter and the cut flags
 * are atomics, because the test thread sets and reads them while the relay thread updates them.
 */
#include "tests/support/RoundTripProxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace sp::test {
namespace {

// Tries each address getaddrinfo returns, in order, until one connects; returns that socket, or -1
// if resolving or every attempt fails.
int connectTo(const QString& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &res) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = res; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd >= 0) {
        int one = 1;
        // Disables Nagle's algorithm so small messages are sent at once instead of being held back
        // for coalescing.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// One relayed connection: the accepted client socket and the relay's own socket to the server.
struct Pair {
    int client;
    int server;
    // Starts true so that the client's first bytes count as a trip.
    bool serverSpokeLast = true; // the first request counts too
    bool dropAnswer = false;     // the COMMIT went through; its answer is not relayed
};

} // namespace

RoundTripProxy::RoundTripProxy(const DbUri& target) : m_target(target)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads it back into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 16) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe(m_wake) != 0)
        throw std::runtime_error("round-trip relay cannot listen");
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

RoundTripProxy::~RoundTripProxy()
{
    m_stop = true;
    const char c = 'x';
    // Setting m_stop alone cannot wake a poll that waits with no timeout; the byte on the pipe
    // makes fds[1] ready, and run() breaks out.
    [[maybe_unused]] ssize_t w = ::write(m_wake[1], &c, 1);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

DbUri RoundTripProxy::uri() const
{
    // The database, user and other settings of the target are kept; only host and port point at
    // the relay.
    DbUri u = m_target;
    u.host = QStringLiteral("127.0.0.1");
    u.port = m_port;
    return u;
}

void RoundTripProxy::run()
{
    std::vector<Pair> pairs;
    // One 64 KiB buffer serves every pair, since each chunk read is fully written out before the
    // next read.
    std::vector<char> buf(1 << 16);
    while (!m_stop) {
        std::vector<pollfd> fds;
        // Index layout: 0 is the listener, 1 is the wake pipe, then the client at 2+2i and the
        // server at 3+2i.
        fds.push_back({m_listen, POLLIN, 0});
        fds.push_back({m_wake[0], POLLIN, 0});
        for (const Pair& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        // A failed poll, such as one interrupted by a signal, just starts another round.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN) {
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c >= 0) {
                const int s = connectTo(m_target.host, m_target.port);
                // If the server cannot be reached, the client is closed at once and sees the end
                // of the stream.
                if (s < 0) {
                    ::close(c);
                } else {
                    int one = 1;
                    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    pairs.push_back({c, s});
                }
            }
        }
        std::vector<size_t> dead;
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair& p = pairs[i];
            const pollfd& cf = fds[2 + 2 * i];
            const pollfd& sf = fds[3 + 2 * i];
            bool closed = false;
            if (cf.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(p.client, buf.data(), buf.size());
                if (n <= 0) {
                    closed = true;
                } else {
                    // Example: the client sends a query (trip 1), the server answers, and the
                    // client sends again (trip 2); two client reads with no answer between them
                    // count once.
                    if (p.serverSpokeLast)
                        ++m_trips;
                    p.serverSpokeLast = false;
                    // The first match disarms the cut, so only one connection is cut; the match is
                    // looked for within this chunk.
                    if (m_cutArmed.load() &&
                        std::search(buf.data(), buf.data() + n, "COMMIT", "COMMIT" + 6) != buf.data() + n) {
                        m_cutArmed.store(false);
                        // Without forwarding, the pair is dropped before the COMMIT bytes reach
                        // the server.
                        if (!m_forwardCommit.load()) {
                            m_cutDone.store(true);
                            dead.push_back(i);
                            continue;
                        }
                        p.dropAnswer = true;
                    }
                    // Loops because write may accept only part of the chunk.
                    for (ssize_t off = 0; off < n;) {
                        const ssize_t w = ::write(p.server, buf.data() + off, size_t(n - off));
                        if (w <= 0) {
                            closed = true;
                            break;
                        }
                        off += w;
                    }
                }
            }
            // Skipped when the client side already closed in this round.
            if (!closed && (sf.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(p.server, buf.data(), buf.size());
                if (n <= 0) {
                    closed = true;
                } else if (p.dropAnswer) {
                    // The server has committed and answered; the client never hears it.
                    m_cutDone.store(true);
                    closed = true;
                } else {
                    p.serverSpokeLast = true;
                    for (ssize_t off = 0; off < n;) {
                        const ssize_t w = ::write(p.client, buf.data() + off, size_t(n - off));
                        if (w <= 0) {
                            closed = true;
                            break;
                        }
                        off += w;
                    }
                }
            }
            if (closed)
                dead.push_back(i);
        }
        // dead is in ascending order, so erasing from the back keeps the earlier indexes valid.
        for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
            ::close(pairs[*it].client);
            ::close(pairs[*it].server);
            pairs.erase(pairs.begin() + long(*it));
        }
    }
    // Pairs still open when the relay stops are closed here.
    for (const Pair& p : pairs) {
        ::close(p.client);
        ::close(p.server);
    }
}

} // namespace sp::test
