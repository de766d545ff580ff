// A Firebird server that slows down or goes silent after a given exchange,
// for the shell tests of the real executable: a relay on loopback to the
// private server that passes a connection's bytes both ways for the first
// <n> exchanges, then
//   silent-after <n>       passes nothing more either way and holds the
//                          connection: the requests that follow are never
//                          answered;
//   slow-after <n> <ms>    holds each later answer <ms> before passing it on.
//   exchange_relay <server port> silent-after <n> | slow-after <n> <ms>
// A visit of the program is a run of exchanges, the client speaking and the
// server answering: connect, authentication, wire encryption, attach (4),
// start transaction, prepare, execute and fetch (together, 7), then commit
// (with the deferred frees), detach. The relay counts them on the wire,
// encrypted as it is.
// Prints "listening <port>" once it listens, "accepted" for each connection,
// and "silent after <n> exchanges" when it first withholds a client's
// request, each line flushed; holds every connection until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// What happens after the first `exchanges` exchanges.
struct Mode {
    int exchanges = 0;
    int slowMs = -1; // -1: silent
};

int Fail(const char* what) {
    std::fprintf(stderr, "fetch_then_silent_relay: %s: %s\n", what, std::strerror(errno));
    return 1;
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

bool SendAll(int fd, const char* bytes, ssize_t size) {
    for (ssize_t sent = 0; sent < size;) {
        const ssize_t n =
            send(fd, bytes + sent, static_cast<std::size_t>(size - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

void Relay(int client, int serverPort, Mode mode) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = Loopback(serverPort);
    if (server < 0 ||
        connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        close(client);
        if (server >= 0)
            close(server);
        return;
    }
    int exchanges = 0;
    bool serverSpoke = true; // the client's first bytes begin the first exchange
    char buffer[65536];
    while (true) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            break;
        if (fds[0].revents != 0) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            if (serverSpoke) {
                serverSpoke = false;
                if (++exchanges > mode.exchanges && mode.slowMs < 0) {
                    std::printf("silent after %d exchanges\n", mode.exchanges);
                    std::fflush(stdout);
                    // Both sockets stay open and unread until the process ends.
                    while (true)
                        pause();
                }
            }
            if (!SendAll(server, buffer, n))
                break;
        }
        if (fds[1].revents != 0) {
            const ssize_t n = read(server, buffer, sizeof buffer);
            if (n <= 0)
                break;
            // The first bytes of a late answer wait; the rest of it follows.
            if (!serverSpoke && exchanges > mode.exchanges && mode.slowMs >= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(mode.slowMs));
            serverSpoke = true;
            if (!SendAll(client, buffer, n))
                break;
        }
    }
    close(client);
    close(server);
}

} // namespace

int main(int argc, char** argv) {
    const int serverPort = argc >= 4 ? std::atoi(argv[1]) : 0;
    const std::string kind = argc >= 4 ? argv[2] : "";
    Mode mode;
    mode.exchanges = argc >= 4 ? std::atoi(argv[3]) : -1;
    if (kind == "slow-after" && argc == 5)
        mode.slowMs = std::atoi(argv[4]);
    if (serverPort <= 0 || serverPort > 65535 || mode.exchanges < 0 ||
        !((kind == "silent-after" && argc == 4) || (kind == "slow-after" && mode.slowMs >= 0))) {
        std::fprintf(stderr, "usage: exchange_relay <server port> silent-after <n> | "
                             "slow-after <n> <ms>\n");
        return 2;
    }
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Fail("bind");
    if (listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Fail("listen");
    std::printf("listening %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    while (true) {
        const int client = accept(fd, nullptr, nullptr);
        if (client < 0)
            continue;
        std::printf("accepted\n");
        std::fflush(stdout);
        std::thread(Relay, client, serverPort, mode).detach();
    }
}
