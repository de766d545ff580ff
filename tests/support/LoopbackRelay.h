// A relay on the loopback to a server that listens on the IPv4 loopback
// only, as the tests' private Firebird server does: that server reached as
// [::1] without changing what it binds for every other test, or reached
// through connections a test can cut when it chooses. POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ThreadSafety.h"

namespace vorn::test {

// Passes every byte between its own port on the loopback of `family`
// (AF_INET or AF_INET6) and `targetPort` on the IPv4 loopback, until the
// object goes or Cut() ends the connections.
class LoopbackRelay {
  public:
    explicit LoopbackRelay(int targetPort, int family = AF_INET) : targetPort_(targetPort) {
        listener_ = socket(family, SOCK_STREAM, 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof v6;
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof v4;
        }
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener_ >= 0)
                close(listener_);
            throw std::runtime_error(family == AF_INET6 ? "cannot listen on the IPv6 loopback [::1]"
                                                        : "cannot listen on the loopback");
        }
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                         : reinterpret_cast<sockaddr_in&>(address).sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;
    ~LoopbackRelay() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR); // ends the accept under way
        acceptor_.join();
        close(listener_);
        for (std::thread& pump : pumps_)
            pump.join();
    }

    [[nodiscard]] int Port() const { return port_; }
    // Connections accepted and passed on to the server.
    [[nodiscard]] int Connections() const { return connections_; }

    // Ends every connection still open at once, both ways, as a network that
    // fails would; returns how many there were. Later connections pass again.
    int Cut() {
        const MutexLock lock(mutex_);
        for (const int fd : open_)
            shutdown(fd, SHUT_RDWR);
        return static_cast<int>(open_.size() / 2);
    }

  private:
    void Accept() {
        while (true) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            target.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
            if (server < 0 ||
                connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
                close(client);
                if (server >= 0)
                    close(server);
                continue;
            }
            ++connections_;
            {
                const MutexLock lock(mutex_);
                open_.insert({client, server});
            }
            pumps_.emplace_back([this, client, server] { Pump(client, server); });
        }
    }

    void Pump(int client, int server) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[65536];
        bool open = true;
        while (open && !stop_) {
            const int ready = poll(ends, 2, 100);
            if (ready < 0 && errno != EINTR)
                break;
            for (int i = 0; open && ready > 0 && i < 2; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
                open = got > 0 && WriteAll(ends[1 - i].fd, buffer, static_cast<std::size_t>(got));
            }
        }
        {
            const MutexLock lock(mutex_);
            open_.erase(client);
            open_.erase(server);
        }
        close(client);
        close(server);
    }

    static bool WriteAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t sent = write(fd, data, size);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    Mutex mutex_;
    std::set<int> open_ VORN_GUARDED_BY(mutex_); // both ends of every connection still passed on
    std::thread acceptor_;
    std::vector<std::thread> pumps_; // touched by the acceptor only, until it is joined
};

} // namespace vorn::test
