// A Firebird server that answers too slowly ever to finish, for the shell
// tests of the real executable: it reads a client's first packet, answers
// with the header of a connection reply that promises 1 MiB of data, then
// sends one byte of it a second. The client library's ConnectionTimeout
// bounds each read, and every read here gets its byte in time.
//   trickling_server      listens on a free loopback port
// Prints "listening <port>" once it listens, then "accepted" for each
// connection, each line flushed; holds every connection until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "trickling_server: %s: %s\n", what, std::strerror(errno));
    return 1;
}

void Put32(unsigned char* at, std::uint32_t value) {
    value = htonl(value);
    std::memcpy(at, &value, sizeof value);
}

void Trickle(int client) {
    char request[4096];
    if (recv(client, request, sizeof request, 0) <= 0) {
        close(client);
        return;
    }
    // op_cond_accept (98): protocol 15, generic architecture, lazy sends, and
    // the length of its data.
    unsigned char header[20];
    Put32(header, 98);
    Put32(header + 4, 0xFFFF800F);
    Put32(header + 8, 1);
    Put32(header + 12, 5);
    Put32(header + 16, 1u << 20);
    if (send(client, header, sizeof header, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof header)) {
        close(client);
        return;
    }
    for (std::uint32_t sent = 0; sent < (1u << 20); ++sent) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (send(client, "x", 1, MSG_NOSIGNAL) != 1)
            break;
    }
    close(client);
}

} // namespace

int main() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
        std::thread(Trickle, client).detach();
    }
}
