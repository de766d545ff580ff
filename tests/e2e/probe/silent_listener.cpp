// A server that accepts every connection and never says a word: a session bus
// or a Firebird server that hangs. For the shell tests of the real executable.
//   silent_listener unix <socket path>   listens there
//   silent_listener tcp                  listens on a free loopback port
//   silent_listener closed               holds a free loopback port without
//                                        listening: every connection to it is
//                                        refused, and nobody else can take it
// Prints "listening <port or path>" once it listens (or "closed <port>"), then
// "accepted" for each connection, each line flushed; holds every connection
// until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "silent_listener: %s: %s\n", what, std::strerror(errno));
    return 1;
}

// A TCP socket on a free loopback port, listening or only bound; its port in
// `port`. -1 when that fails.
int LoopbackSocket(bool listening, int& port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(fd, 16) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    int fd = -1;
    if (kind == "unix" && argc > 2) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::strlen(argv[2]) >= sizeof address.sun_path)
            return Fail("path too long");
        std::strcpy(address.sun_path, argv[2]);
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return Fail("bind");
        if (listen(fd, 16) != 0)
            return Fail("listen");
        std::printf("listening %s\n", argv[2]);
    } else if (kind == "tcp" || kind == "closed") {
        int port = 0;
        fd = LoopbackSocket(kind == "tcp", port);
        if (fd < 0)
            return Fail("bind");
        std::printf("%s %d\n", kind == "tcp" ? "listening" : "closed", port);
        std::fflush(stdout);
        while (kind == "closed")
            pause();
    } else {
        std::fprintf(stderr, "usage: silent_listener unix <path> | tcp | closed\n");
        return 2;
    }
    std::fflush(stdout);
    while (true) {
        // Never closed, never read: the peer waits for an answer.
        if (accept(fd, nullptr, nullptr) >= 0) {
            std::printf("accepted\n");
            std::fflush(stdout);
        }
    }
}
