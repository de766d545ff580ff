// The Windows side of the operating-system calls.
#include "platform/Platform.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace vorn::platform {

namespace {

std::string ToUtf8(const wchar_t* text, int length) {
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring ToWide(const std::string& text) {
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

// The system's own description of an error code, without the trailing line break.
std::string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message = ToUtf8(buffer, static_cast<int>(length));
    LocalFree(buffer);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n'))
        message.pop_back();
    if (message.empty())
        message = "System error " + std::to_string(code);
    return message;
}

// The errors after which no file can exist under that path: nothing there, or
// a name the file system cannot hold (too long, characters no file name may
// have). A file that is there but cannot be opened (access denied, held open
// for writing by another program, a folder) gives other codes.
bool NoFileCanExist(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> LocaleSetting(LCTYPE type) {
    const int size = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring value(static_cast<std::size_t>(size), L'\0');
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, value.data(), size) <= 0)
        return std::nullopt;
    return ToUtf8(value.c_str(), static_cast<int>(wcslen(value.c_str())));
}

} // namespace

std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return {};
        if (length < size) // a truncated path fills the whole buffer
            return ToUtf8(buffer.data(), static_cast<int>(length));
        buffer.resize(buffer.size() * 2);
    }
}

char PathDelimiter() {
    return '\\';
}

// Windows hands file names to the client as the program gives them (UTF-8
// flagged as such); no locale stands in the way.
void KeepCharactersBeyondAsciiOnThisThread() {}

std::optional<std::string> RawCommandLine() {
    const wchar_t* raw = GetCommandLineW();
    return ToUtf8(raw, static_cast<int>(wcslen(raw)));
}

RegionalNumberSettings ReadRegionalNumberSettings() {
    return {LocaleSetting(LOCALE_STHOUSAND), LocaleSetting(LOCALE_SDECIMAL)};
}

FileContents ReadWholeFile(const std::string& path) {
    FileContents contents;
    // Reading shares with readers only: a file another program is writing is
    // reported as not readable rather than read half-written.
    const HANDLE file = CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (NoFileCanExist(code)) {
            contents.status = FileContents::Status::NotFound;
        } else {
            contents.status = FileContents::Status::Failed;
            contents.error = SystemMessage(code);
        }
        return contents;
    }
    // Closed however this ends, a file too large for memory included: open,
    // it could not be saved over while the program runs.
    const struct Closer {
        HANDLE file;
        ~Closer() { CloseHandle(file); }
    } closer{file};
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0)
        contents.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[65536];
    DWORD read = 0;
    contents.status = FileContents::Status::Ok;
    while (true) {
        if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
            contents.status = FileContents::Status::Failed;
            contents.error = SystemMessage(GetLastError());
            contents.bytes.clear();
            break;
        }
        if (read == 0)
            break;
        contents.bytes.append(chunk, read);
    }
    return contents;
}

LoadedLibrary LoadDynamicLibrary(const std::string& name) {
    LoadedLibrary library;
    const std::wstring wideName = ToWide(name);
    library.handle = reinterpret_cast<void*>(LoadLibraryW(wideName.c_str()));
    if (!library.handle) {
        const DWORD code = GetLastError();
        // ERROR_MOD_NOT_FOUND also stands for a library that is there but
        // needs a DLL that is not (a client copied without its runtime). The
        // same search, mapping the file as data only, tells the two apart.
        if (code == ERROR_MOD_NOT_FOUND) {
            const HMODULE data =
                LoadLibraryExW(wideName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            const DWORD dataCode = GetLastError();
            if (data)
                FreeLibrary(data);
            library.notFound =
                !data && (NoFileCanExist(dataCode) || dataCode == ERROR_MOD_NOT_FOUND);
        }
        library.error = SystemMessage(code);
    }
    return library;
}

void* LibrarySymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void UnloadDynamicLibrary(void* handle) {
    if (handle)
        FreeLibrary(static_cast<HMODULE>(handle));
}

bool KeepWorkingFolderOutOfLibrarySearch() {
    // A DLL folder set replaces the working folder in the standard search
    // order and leaves the rest of it as it was (the program's folder first,
    // the system folders, PATH), for LoadLibraryW and for the DLLs a loaded
    // library loads in turn. The program's own folder, already searched
    // first, adds nothing. (An empty string would do the same on Windows,
    // but Wine takes it for no folder set and searches the working folder.)
    // With its final backslash: "C:" alone would name the drive's current
    // folder.
    const std::string program = ExecutablePath();
    const std::size_t slash = program.find_last_of('\\');
    const std::wstring folder =
        slash == std::string::npos ? std::wstring() : ToWide(program.substr(0, slash + 1));
    return SetDllDirectoryW(folder.c_str()) != FALSE;
}

void RunBelowNormalPriority() {
    (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

void ExitNow(int code) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // TerminateProcess on the own process does not return; should the system
    // refuse it, the C runtime's immediate exit is the next best.
    std::_Exit(code);
}

// A GUI program has no console, so it gets no console control events (Ctrl+C,
// Ctrl+Break, console close). The system's own ways of ending it, taskkill
// without /F (WM_CLOSE) and the end of the session, come as window messages:
// ReadStopMessage; whoever takes one starts the deadline (StartStopDeadline).
StopSignals InterceptStopSignals() {
    return {};
}

int TakeStopSignal(int /*descriptor*/) {
    return 0;
}

void KeepRunningOnBrokenPipes() {
    // A write to a closed pipe fails with an error on Windows.
}

StopMessage ReadStopMessage(const void* message) {
    const auto* msg = static_cast<const MSG*>(message);
    StopMessage stop;
    if (!msg)
        return stop;
    stop.window = reinterpret_cast<std::uintptr_t>(msg->hwnd);
    stop.sentFromElsewhere = InSendMessage() != FALSE;
    switch (msg->message) {
    case WM_CLOSE:
        stop.kind = StopMessage::Kind::CloseWindow;
        break;
    case WM_QUERYENDSESSION:
        stop.kind = StopMessage::Kind::QueryEndSession;
        break;
    case WM_ENDSESSION:
        // FALSE: the log-off or shut-down was cancelled; the program goes on.
        if (msg->wParam != FALSE)
            stop.kind = StopMessage::Kind::EndSession;
        break;
    default:
        break;
    }
    return stop;
}

} // namespace vorn::platform

namespace vorn::platform {

bool WriteStandard(StandardStream stream, std::string_view utf8) {
    const HANDLE handle =
        GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = ToWide(std::string(utf8));
        for (std::size_t at = 0; at < wide.size();) {
            // The console takes a bounded amount per call.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide.data() + at, chunk, &written, nullptr) || written == 0)
                return false;
            at += written;
        }
        return true;
    }
    // A file or a pipe gets Windows line ends, as the C runtime's text mode
    // writes them.
    std::string bytes;
    bytes.reserve(utf8.size() + utf8.size() / 16);
    for (const char c : utf8) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    std::string_view left = bytes;
    while (!left.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left.size(), 1 << 20));
        DWORD written = 0;
        if (!WriteFile(handle, left.data(), chunk, &written, nullptr) || written == 0)
            return false;
        left.remove_prefix(written);
    }
    return true;
}

namespace {

BOOL WINAPI ExitOnConsoleEvent(DWORD /*event*/) {
    ExitNow(130);
}

} // namespace

bool ExitOnStopRequest() {
    return SetConsoleCtrlHandler(ExitOnConsoleEvent, TRUE) != FALSE;
}

} // namespace vorn::platform
