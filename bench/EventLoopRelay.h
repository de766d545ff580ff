// A second latency relay, made apart from bench/DelayRelay.h so that each
// checks the other: a lower bound measured through both must come out the
// same.
// The same model of a far link (a chunk reaches the other side half a round
// trip after it arrived, the client's first chunk of a connection one round
// trip later still, for the TCP handshake; the end of a stream travels as a
// chunk does), built the other way round: one thread, one epoll loop over
// non-blocking sockets, one time-ordered list of every connection's chunks
// on their way, and a timerfd armed for the earliest of them. IPv4 only,
// forwards to 127.0.0.1. Anything the relay cannot set up throws; a
// connection that fails is dropped, as a broken link would drop it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vorn::bench {

class EventLoopRelay {
  public:
    EventLoopRelay(int targetPort, std::chrono::milliseconds roundTrip)
        : targetPort_(targetPort), halfTripNs_(std::chrono::nanoseconds(roundTrip).count() / 2),
          roundTripNs_(std::chrono::nanoseconds(roundTrip).count()) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 64) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            Throw("cannot listen on the loopback");
        port_ = ntohs(address.sin_port);
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (epoll_ < 0 || timer_ < 0 || wake_ < 0)
            Throw("cannot make its event loop");
        Watch(listener_, EPOLLIN, kListener);
        Watch(timer_, EPOLLIN, kTimer);
        Watch(wake_, EPOLLIN, kWake);
        loop_ = std::thread([this] { Loop(); });
    }
    EventLoopRelay(const EventLoopRelay&) = delete;
    EventLoopRelay& operator=(const EventLoopRelay&) = delete;
    ~EventLoopRelay() {
        const std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        loop_.join();
        for (const Connection& connection : connections_) {
            close(connection.fd[0]);
            close(connection.fd[1]);
        }
        CloseAll();
    }

    [[nodiscard]] int Port() const { return port_; }

  private:
    // epoll tags below the connections' own, which are 2 * index + side.
    static constexpr std::uint64_t kListener = ~std::uint64_t{0};
    static constexpr std::uint64_t kTimer = kListener - 1;
    static constexpr std::uint64_t kWake = kListener - 2;

    // Side 0 is the client's socket, side 1 the server's; what is read on a
    // side goes out on the other.
    struct Connection {
        int fd[2] = {-1, -1};
        bool reading[2] = {true, true};
        bool watched[2] = {true, true};
        std::string outbox[2];           // due, not yet taken by the socket
        bool endDue[2] = {false, false}; // half close once the outbox is out
        bool broken = false;
        bool firstFromClient = true;
        std::int64_t lastDue[2] = {0, 0};
    };
    struct OnItsWay {
        std::size_t connection;
        int toSide;
        std::string bytes; // empty: the end of the stream
    };

    [[noreturn]] void Throw(const char* what) {
        CloseAll();
        throw std::runtime_error(std::string("the event-loop relay ") + what);
    }
    void CloseAll() {
        for (const int fd : {listener_, epoll_, timer_, wake_}) {
            if (fd >= 0)
                close(fd);
        }
    }

    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    static std::int64_t NowNs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    }

    void Watch(int fd, std::uint32_t events, std::uint64_t tag) {
        epoll_event event{};
        event.events = events;
        event.data.u64 = tag;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0)
            Throw("cannot watch a socket");
    }
    // What side `side` of connection `c` waits for now. A socket waiting
    // for nothing is left out: its hang-up would be reported without end.
    void Rewatch(std::size_t c, int side) {
        Connection& connection = connections_[c];
        epoll_event event{};
        event.events = (connection.reading[side] ? EPOLLIN : 0u) |
                       (connection.outbox[side].empty() ? 0u : EPOLLOUT);
        event.data.u64 = 2 * c + static_cast<std::uint64_t>(side);
        if (event.events == 0 || connection.broken) {
            if (connection.watched[side])
                epoll_ctl(epoll_, EPOLL_CTL_DEL, connection.fd[side], nullptr);
            connection.watched[side] = false;
            return;
        }
        epoll_ctl(epoll_, connection.watched[side] ? EPOLL_CTL_MOD : EPOLL_CTL_ADD,
                  connection.fd[side], &event);
        connection.watched[side] = true;
    }

    void Loop() {
        std::vector<epoll_event> events(64);
        while (true) {
            const int count =
                epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), -1);
            if (count < 0 && errno != EINTR)
                return;
            for (int i = 0; i < count; ++i) {
                const std::uint64_t tag = events[static_cast<std::size_t>(i)].data.u64;
                const std::uint32_t what = events[static_cast<std::size_t>(i)].events;
                if (tag == kWake)
                    return;
                if (tag == kTimer) {
                    std::uint64_t expirations = 0;
                    (void)!read(timer_, &expirations, sizeof expirations);
                } else if (tag == kListener) {
                    AcceptAll();
                } else {
                    const std::size_t c = static_cast<std::size_t>(tag / 2);
                    const int side = static_cast<int>(tag % 2);
                    if (what & (EPOLLIN | EPOLLHUP | EPOLLERR))
                        ReadAll(c, side);
                    if (what & (EPOLLOUT | EPOLLHUP | EPOLLERR))
                        Flush(c, side);
                    Rewatch(c, side);
                }
            }
            DeliverDue();
        }
    }

    void AcceptAll() {
        while (true) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0)
                return;
            // Blocking while it connects: the server is on the loopback.
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in target = Loopback(targetPort_);
            if (server < 0 ||
                connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 ||
                MakeNonBlocking(server) != 0) {
                close(client);
                if (server >= 0)
                    close(server);
                continue;
            }
            // Sent when due, not held back for an ACK (Nagle).
            const int on = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const std::size_t c = connections_.size();
            Connection& connection = connections_.emplace_back();
            connection.fd[0] = client;
            connection.fd[1] = server;
            Watch(client, EPOLLIN, 2 * c);
            Watch(server, EPOLLIN, 2 * c + 1);
        }
    }
    static int MakeNonBlocking(int fd) {
        const int flags = fcntl(fd, F_GETFL);
        return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }

    // Takes whatever side `side` has to give, each read stamped with its
    // arrival, until it would block or the stream ends.
    void ReadAll(std::size_t c, int side) {
        char buffer[65536];
        while (connections_[c].reading[side]) {
            const ssize_t n = read(connections_[c].fd[side], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            Connection& connection = connections_[c];
            std::int64_t delay = halfTripNs_;
            if (side == 0 && connection.firstFromClient) {
                delay += roundTripNs_;
                connection.firstFromClient = false;
            }
            const int to = 1 - side;
            const std::int64_t due = std::max(NowNs() + delay, connection.lastDue[to]);
            connection.lastDue[to] = due;
            // Equal keys keep their order of insertion: a direction's chunks
            // never overtake each other.
            onItsWay_.emplace(
                due, OnItsWay{c, to, n > 0 ? std::string(buffer, buffer + n) : std::string()});
            if (n <= 0)
                connection.reading[side] = false;
        }
    }

    void DeliverDue() {
        const std::int64_t now = NowNs();
        while (!onItsWay_.empty() && onItsWay_.begin()->first <= now) {
            OnItsWay chunk = std::move(onItsWay_.begin()->second);
            onItsWay_.erase(onItsWay_.begin());
            Connection& connection = connections_[chunk.connection];
            if (connection.broken)
                continue;
            if (chunk.bytes.empty())
                connection.endDue[chunk.toSide] = true;
            else
                connection.outbox[chunk.toSide] += chunk.bytes;
            Flush(chunk.connection, chunk.toSide);
        }
        itimerspec when{};
        if (!onItsWay_.empty()) {
            const std::int64_t due = onItsWay_.begin()->first;
            when.it_value.tv_sec = static_cast<time_t>(due / 1'000'000'000);
            when.it_value.tv_nsec = static_cast<long>(due % 1'000'000'000);
        }
        timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    // Sends what side `side` has due; the half close once all of it is out.
    void Flush(std::size_t c, int side) {
        Connection& connection = connections_[c];
        std::string& outbox = connection.outbox[side];
        while (!outbox.empty() && !connection.broken) {
            const ssize_t w = send(connection.fd[side], outbox.data(), outbox.size(), MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (w <= 0) {
                Drop(c);
                return;
            }
            outbox.erase(0, static_cast<std::size_t>(w));
        }
        if (outbox.empty() && connection.endDue[side]) {
            connection.endDue[side] = false;
            shutdown(connection.fd[side], SHUT_WR);
        }
        Rewatch(c, side);
    }

    void Drop(std::size_t c) {
        Connection& connection = connections_[c];
        connection.broken = true;
        for (const int side : {0, 1}) {
            connection.reading[side] = false;
            connection.outbox[side].clear();
            shutdown(connection.fd[side], SHUT_RDWR);
            Rewatch(c, side);
        }
    }

    const int targetPort_;
    const std::int64_t halfTripNs_;
    const std::int64_t roundTripNs_;
    int listener_ = -1;
    int epoll_ = -1;
    int timer_ = -1;
    int wake_ = -1;
    int port_ = 0;
    // The loop's alone until it has been joined.
    std::vector<Connection> connections_;
    std::multimap<std::int64_t, OnItsWay> onItsWay_;
    std::thread loop_; // last: starts once the rest exists
};

} // namespace vorn::bench
