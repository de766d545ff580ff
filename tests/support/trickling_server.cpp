// A Firebird server that answers too slowly ever to finish, for the tests of
// the real executable on both systems (Winsock on Windows, where it runs
// under Wine beside the program): it reads a client's first packet, answers
// with the header of a connection reply that promises 1 MiB of data, then
// sends one byte of it a second. The client library's ConnectionTimeout
// bounds each read, and every read here gets its byte in time.
//   trickling_server      listens on a free loopback port
// Prints "listening <port>" once it listens, then "accepted" for each
// connection, each line flushed; holds every connection until it is killed.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

#ifdef _WIN32
using Socket = SOCKET;
using AddressLength = int;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0; // a closed peer gives an error, never a signal
void CloseSocket(Socket socket) {
    closesocket(socket);
}
int LastError() {
    return WSAGetLastError();
}
#else
using Socket = int;
using AddressLength = socklen_t;
constexpr Socket kNoSocket = -1;
constexpr int kSendFlags = MSG_NOSIGNAL;
void CloseSocket(Socket socket) {
    close(socket);
}
int LastError() {
    return errno;
}
#endif

int Fail(const char* what) {
    std::fprintf(stderr, "trickling_server: %s failed (error %d)\n", what, LastError());
    return 1;
}

bool SendAll(Socket socket, const unsigned char* data, int size) {
    return send(socket, reinterpret_cast<const char*>(data), size, kSendFlags) == size;
}

void Put32(unsigned char* at, std::uint32_t value) {
    value = htonl(value);
    std::memcpy(at, &value, sizeof value);
}

void Trickle(Socket client) {
    char request[4096];
    if (recv(client, request, sizeof request, 0) <= 0) {
        CloseSocket(client);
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
    if (!SendAll(client, header, sizeof header)) {
        CloseSocket(client);
        return;
    }
    const unsigned char byte = 'x';
    for (std::uint32_t sent = 0; sent < (1u << 20); ++sent) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!SendAll(client, &byte, 1))
            break;
    }
    CloseSocket(client);
}

} // namespace

int main() {
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return Fail("WSAStartup");
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    AddressLength length = sizeof address;
    const Socket listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == kNoSocket ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Fail("bind");
    if (listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Fail("listen");
    std::printf("listening %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    while (true) {
        const Socket client = accept(listener, nullptr, nullptr);
        if (client == kNoSocket)
            continue;
        std::printf("accepted\n");
        std::fflush(stdout);
        std::thread(Trickle, client).detach();
    }
}
