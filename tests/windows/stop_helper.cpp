// What the Windows program tests need from the Windows side:
//
//   vorn_stop_helper listen <port file> <seconds>
//       a loopback server that accepts every connection and never says a word,
//       for <seconds>; writes its port to <port file>, then one line "accepted"
//       to <port file>.log per connection;
//   vorn_stop_helper closed <port file> <seconds>
//       a loopback port held without listening, for <seconds>: every
//       connection to it is refused, and nothing else can take it meanwhile;
//       writes its port to <port file>;
//   vorn_stop_helper logoff <window title>
//       a log-off as Windows does it to the program that owns the shown window
//       of that title: WM_QUERYENDSESSION to each of its top-level windows,
//       then, when all of them allowed it, WM_ENDSESSION (wParam TRUE).
//       Exit code 0 when all allowed it and the messages were delivered.
//   vorn_stop_helper client <window title>
//       where the shown window of that title has its client area, in screen
//       coordinates, as shell assignments X=, Y=, WIDTH=, HEIGHT=: without a
//       window manager Wine draws the window's frame itself, inside the X
//       window.
//   vorn_stop_helper clipboard [clear]
//       the text on the clipboard, in UTF-8 (nothing when it holds none), or,
//       with "clear", an empty clipboard: what a box or the grid copies on
//       Ctrl+C, read as another program would paste it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Listen(const char* portFile, int seconds, bool listening) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 2;
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(listener, 64) != 0) ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 2;
    const std::string log = std::string(portFile) + ".log";
    std::FILE* const port = std::fopen(portFile, "w");
    if (!port)
        return 2;
    std::fprintf(port, "%d\n", ntohs(address.sin_port));
    std::fclose(port);

    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    if (!listening) {
        Sleep(static_cast<DWORD>(seconds) * 1000);
        return 0;
    }
    std::vector<SOCKET> held; // open and silent until the end
    while (GetTickCount64() < end) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval wait{0, 200000};
        if (select(0, &readable, nullptr, nullptr, &wait) != 1)
            continue;
        const SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            continue;
        held.push_back(client);
        if (std::FILE* const file = std::fopen(log.c_str(), "a")) {
            std::fputs("accepted\n", file);
            std::fclose(file);
        }
    }
    return 0;
}

struct Windows {
    DWORD process = 0;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM context) {
    auto* windows = reinterpret_cast<Windows*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == windows->process)
        windows->found.push_back(window);
    return TRUE;
}

HWND WindowTitled(const char* title) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, title, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, title, -1, wide.data(), size);
    const HWND window = FindWindowW(nullptr, wide.c_str());
    if (!window)
        std::fprintf(stderr, "no window \"%s\"\n", title);
    return window;
}

int LogOff(const char* title) {
    const HWND main = WindowTitled(title);
    if (!main)
        return 2;
    Windows windows;
    GetWindowThreadProcessId(main, &windows.process);
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
    bool allowed = true;
    for (const HWND window : windows.found) {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                 5000, &answer)) {
            std::fprintf(stderr, "WM_QUERYENDSESSION not answered\n");
            return 2;
        }
        allowed = allowed && answer != FALSE;
    }
    std::printf("%zu windows, log-off %s\n", windows.found.size(), allowed ? "allowed" : "refused");
    if (!allowed)
        return 1;
    for (const HWND window : windows.found) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                            &ignored);
    }
    return 0;
}

int ClientArea(const char* title) {
    const HWND window = WindowTitled(title);
    RECT client{};
    POINT origin{0, 0};
    if (!window || !GetClientRect(window, &client) || !ClientToScreen(window, &origin))
        return 2;
    std::printf("X=%ld\nY=%ld\nWIDTH=%ld\nHEIGHT=%ld\n", origin.x, origin.y, client.right,
                client.bottom);
    return 0;
}

int Clipboard(bool clear) {
    // Another program may hold the clipboard open for a moment.
    bool open = false;
    for (int attempt = 0; attempt < 50 && !open; ++attempt) {
        open = OpenClipboard(nullptr) != FALSE;
        if (!open)
            Sleep(100);
    }
    if (!open) {
        std::fprintf(stderr, "the clipboard stays held by another program\n");
        return 2;
    }
    int result = 0;
    if (clear) {
        if (!EmptyClipboard())
            result = 2;
    } else if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            const int size =
                WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<std::size_t>(size), '\0');
            WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
            GlobalUnlock(data);
            std::fputs(utf8.c_str(), stdout);
        }
    }
    CloseClipboard();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "listen") == 0)
        return Listen(argv[2], std::atoi(argv[3]), true);
    if (argc == 4 && std::strcmp(argv[1], "closed") == 0)
        return Listen(argv[2], std::atoi(argv[3]), false);
    if (argc == 3 && std::strcmp(argv[1], "logoff") == 0)
        return LogOff(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "client") == 0)
        return ClientArea(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "clipboard") == 0)
        return Clipboard(false);
    if (argc == 3 && std::strcmp(argv[1], "clipboard") == 0 && std::strcmp(argv[2], "clear") == 0)
        return Clipboard(true);
    std::fprintf(stderr, "usage: vorn_stop_helper listen|closed <port file> <seconds> | "
                         "logoff <title> | client <title> | clipboard [clear]\n");
    return 2;
}
