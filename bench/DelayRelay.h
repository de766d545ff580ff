// A TCP relay on loopback that makes a server look far away: every chunk
// reaches the other side half a round trip after it arrived, and the first
// chunk of a connection one round trip later still, for the TCP handshake a
// real link would cost. As on a real link, a chunk on its way holds up
// nothing behind it: each direction's thread takes chunks as they come,
// stamps each with its due time and sends it when that comes, in order; the
// end of a stream travels as a chunk does. Only a receiver that stops reading
// holds the sender up, as TCP's flow control would. Listens on the IPv4
// loopback (or, when asked, the IPv6 one: a server that binds 127.0.0.1
// reached as [::1]) and forwards to 127.0.0.1 only; its threads stop when the
// object goes. Used by the network benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vorn::test {

class DelayRelay {
  public:
    DelayRelay(int targetPort, std::chrono::milliseconds roundTrip, int family = AF_INET)
        : targetPort_(targetPort), halfTrip_(roundTrip / 2), roundTrip_(roundTrip) {
        listener_ = socket(family, SOCK_STREAM, 0);
        sockaddr_in v4 = Loopback(0);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        auto* address = family == AF_INET6 ? reinterpret_cast<sockaddr*>(&v6)
                                           : reinterpret_cast<sockaddr*>(&v4);
        socklen_t length = family == AF_INET6 ? sizeof v6 : sizeof v4;
        if (listener_ < 0 || bind(listener_, address, length) != 0 || listen(listener_, 64) != 0 ||
            getsockname(listener_, address, &length) != 0) {
            if (listener_ >= 0)
                close(listener_);
            throw std::runtime_error("the relay cannot listen on the loopback");
        }
        port_ = ntohs(family == AF_INET6 ? v6.sin6_port : v4.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;
    ~DelayRelay() {
        stop_ = true;
        acceptor_.join();
        for (std::thread& pump : pumps_)
            pump.join();
        for (const int fd : sockets_)
            close(fd);
        close(listener_);
    }

    [[nodiscard]] int Port() const { return port_; }

  private:
    using Clock = std::chrono::steady_clock;

    // A chunk on its way; no bytes: the end of the stream.
    struct Chunk {
        Clock::time_point due;
        std::vector<char> bytes;
    };

    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    void Accept() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = Loopback(targetPort_);
            if (server < 0 ||
                connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                close(client);
                if (server >= 0)
                    close(server);
                continue;
            }
            sockets_.push_back(client);
            sockets_.push_back(server);
            // A chunk goes out when due, not when the kernel has an ACK back.
            const int on = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // The client's first chunk would have waited for the handshake.
            pumps_.emplace_back(
                [this, client, server] { Pump(client, server, halfTrip_ + roundTrip_); });
            pumps_.emplace_back([this, client, server] { Pump(server, client, halfTrip_); });
        }
    }

    // Forwards from `from` to `to`, each chunk sent when it falls due,
    // until the stream has ended and all of it is out, `to` is gone or the
    // relay stops.
    void Pump(int from, int to, Clock::duration firstDelay) {
        Clock::duration delay = firstDelay;
        std::deque<Chunk> onItsWay;
        bool reading = true;
        std::vector<char> buffer(65536);
        while (!stop_ && (reading || !onItsWay.empty())) {
            // Until the next chunk falls due; stop_ is looked at every 50 ms.
            Clock::duration wait = std::chrono::milliseconds(50);
            if (!onItsWay.empty())
                wait = std::clamp<Clock::duration>(onItsWay.front().due - Clock::now(),
                                                   Clock::duration::zero(), wait);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                                   static_cast<long>(ns % 1'000'000'000)};
            // A stream that has ended is not watched: its hang-up would wake
            // the thread without end.
            pollfd waiting{reading ? from : -1, POLLIN, 0};
            const int ready = ppoll(&waiting, 1, &timeout, nullptr);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready > 0) {
                const Clock::time_point arrived = Clock::now();
                const ssize_t n = read(from, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR)
                    continue;
                Chunk& chunk = onItsWay.emplace_back();
                // Never before the chunk ahead of it: the handshake's wait
                // holds up what the client sends behind its first chunk.
                chunk.due = onItsWay.size() > 1 ? std::max(arrived + delay, onItsWay.end()[-2].due)
                                                : arrived + delay;
                delay = halfTrip_;
                if (n > 0)
                    chunk.bytes.assign(buffer.data(), buffer.data() + n);
                else
                    reading = false;
            }
            const Clock::time_point now = Clock::now();
            while (!onItsWay.empty() && onItsWay.front().due <= now) {
                const std::vector<char>& bytes = onItsWay.front().bytes;
                if (bytes.empty())
                    shutdown(to, SHUT_WR);
                for (std::size_t sent = 0; sent < bytes.size();) {
                    const ssize_t w =
                        send(to, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        return;
                    sent += static_cast<std::size_t>(w);
                }
                onItsWay.pop_front();
            }
        }
    }

    const int targetPort_;
    const std::chrono::milliseconds halfTrip_;
    const std::chrono::milliseconds roundTrip_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> sockets_;       // the acceptor's until it has been joined
    std::vector<std::thread> pumps_; // likewise
    std::thread acceptor_;           // last: starts once the rest exists
};

} // namespace vorn::test
