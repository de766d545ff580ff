// A TCP relay on loopback that makes a server look far away: every chunk is
// held for half a round trip in each direction, and the first chunk of a
// connection one round trip more, for the TCP handshake a real link would
// cost. Listens on the IPv4 loopback (or, when asked, the IPv6 one: a server
// that binds 127.0.0.1 reached as [::1]) and forwards to 127.0.0.1 only; its
// threads stop when the object goes. Used by the tests of branches at
// different speeds and addresses, and by the network benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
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
            pumps_.emplace_back([this, client, server] { Pump(client, server, true); });
            pumps_.emplace_back([this, client, server] { Pump(server, client, false); });
        }
    }

    // Forwards from `from` to `to` until either side ends or the relay stops.
    void Pump(int from, int to, bool clientSide) {
        bool first = clientSide;
        char buffer[65536];
        while (!stop_) {
            pollfd waiting{from, POLLIN, 0};
            const int ready = poll(&waiting, 1, 50);
            if (ready == 0)
                continue;
            if (ready < 0)
                break;
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n <= 0)
                break;
            std::this_thread::sleep_for(first ? halfTrip_ + roundTrip_ : halfTrip_);
            first = false;
            ssize_t sent = 0;
            while (sent < n) {
                const ssize_t w =
                    send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                if (w <= 0)
                    return;
                sent += w;
            }
        }
        shutdown(to, SHUT_WR);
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
