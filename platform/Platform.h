// Every operating-system call the program makes, behind one small interface:
// PlatformPosix.cpp and PlatformWindows.cpp implement it, one per system.
// Depends on nothing of the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

// Full path of the running executable as the system reports it for the
// process (not argv[0], not the working directory). Empty when unknown.
[[nodiscard]] std::string ExecutablePath();

// The path delimiter appended to a folder: "\\" on Windows, "/" elsewhere.
[[nodiscard]] char PathDelimiter();

// The one command-line text the system hands the program (Windows), as UTF-8,
// program name included; nullopt where the platform delivers an argument list.
[[nodiscard]] std::optional<std::string> RawCommandLine();

// The user's regional thousands and decimal separator settings, converted to
// UTF-8 from whatever character set the user's locale uses; nullopt for a
// setting that cannot be read or converted.
struct RegionalNumberSettings {
    std::optional<std::string> thousands;
    std::optional<std::string> decimal;
};
[[nodiscard]] RegionalNumberSettings ReadRegionalNumberSettings();

// Gives the calling thread a locale of its own: the user's (from the
// environment), with the character rules (LC_CTYPE) of C.UTF-8 in place of a
// character set of ASCII alone (the C and POSIX locales), so that libraries
// converting text through the locale on this thread (the Firebird client
// converts database paths) can hold any character, whatever the process's
// own locale is or becomes meanwhile. Once per thread; later calls do
// nothing. Nothing to do where no library converts through the C locale.
void KeepCharactersBeyondAsciiOnThisThread();

// Reads a whole file. Missing file, or a path no file can have (a name too
// long for the file system, characters no file name may hold): NotFound. Any
// other failure (the file is there but cannot be read): Failed with the
// system's description of it. Only a regular file is read: a folder, a named
// pipe, a device or a socket is Failed with what it is, at once (opening a
// pipe never waits for a writer, and a device's endless bytes are not read).
struct FileContents {
    enum class Status { Ok, NotFound, Failed } status = Status::NotFound;
    std::string bytes;
    std::string error;
};
[[nodiscard]] FileContents ReadWholeFile(const std::string& path);

// Dynamic libraries. A load that fails says whether the file was missing or
// present but not loadable (not a library, or a library it needs is missing),
// judged by the files where the system looks, never by the message's words.
struct LoadedLibrary {
    void* handle = nullptr;
    bool notFound = false;
    std::string error;
};
[[nodiscard]] LoadedLibrary LoadDynamicLibrary(const std::string& name);
[[nodiscard]] void* LibrarySymbol(void* handle, const char* name);
// Lets go of a library LoadDynamicLibrary loaded; the system unloads it once
// nothing else holds it.
void UnloadDynamicLibrary(void* handle);

// Takes the working folder out of the places libraries are looked for by
// name (Windows: the program's folder set as the DLL folder), so that a DLL lying in the folder a
// shortcut starts the program in is never loaded; the program's own folder,
// the system folders and PATH stay. For the whole process: call at start-up,
// before any library is loaded by name. Nothing to do elsewhere, where the
// loader never searches the working folder. False when the system refused.
bool KeepWorkingFolderOutOfLibrarySearch();

// Puts the calling thread below the normal priority (Linux: nice 10 unless
// it is lower already; Windows: THREAD_PRIORITY_BELOW_NORMAL), for work in
// the background that the user-interface thread must never wait for: on a
// busy machine the window still starts and paints first. Threads it starts
// later inherit it on Linux.
void RunBelowNormalPriority();

// Ends the process at once with `code`: the standard streams are flushed, and
// no destructor, exit handler or library's unload code runs (POSIX: _exit;
// Windows: TerminateProcess on the process itself, as ExitProcess would run
// every DLL's detach code under threads it has just killed, which can
// deadlock on a lock one of them held). The program's way out when a normal
// exit is not safe: while branch visits are still running on their worker
// threads (one may be stuck in a connect for minutes), and for the error
// report's Abort, whose state may be broken. That also leaves out
// LeakSanitizer's exit-time check in sanitizer builds, which cannot see all
// of the client library's half-made attachments; every normal exit keeps it.
[[noreturn]] void ExitNow(int code);

} // namespace vorn::platform

namespace vorn::platform {

// Requests from outside to stop (SIGINT, SIGTERM, SIGHUP), taken out of the
// signal handlers' hands: they are blocked for the calling thread and every
// thread it starts later, and a watcher thread of the platform's own takes
// each the moment it arrives, starts the stop deadline (StartStopDeadline)
// and hands it on through `descriptor`, readable while one is waiting, for
// the event loop to watch and take with TakeStopSignal. A signal the process
// was started with ignored (nohup, a shell's `&`) stays ignored: it is taken
// and dropped, so that neither the program nor a library's own handler (the
// Firebird client installs some) acts on it. Call first thing in main,
// before any thread exists: a thread started earlier keeps the old mask.
struct StopSignals {
    int descriptor = -1; // -1 where stop requests come as window messages
    std::string failure; // not empty: no watcher could be made, and why
};
[[nodiscard]] StopSignals InterceptStopSignals();

// The stop request waiting on that descriptor: its signal number, or 0 when
// none is waiting. Never blocks.
[[nodiscard]] int TakeStopSignal(int descriptor);

// Makes the stop deadline's watchdog, a thread that waits for the first stop
// request and then, `bound` later, ends the process with ExitNow(0), as after
// a handled stop, unless it has ended by itself before: the limit on a stop,
// whose gentle close (the window closed, the normal exit) comes first and
// may wait without end. Made at start-up, while threads can still be made,
// so that a stop never needs a new one. Empty, or why no thread could be made.
[[nodiscard]] std::string PrepareStopDeadline(std::chrono::milliseconds bound);

// A stop has been requested: the deadline runs from now. Only the first call
// counts (a later request keeps the deadline the first one set), also when
// it comes before PrepareStopDeadline. Any thread; makes no thread.
void StartStopDeadline();

// Writing to a pipe or socket whose reader has gone fails with an error
// instead of ending the process (SIGPIPE ignored), so that a closed standard
// error never decides how the program ends. Nothing to do where no such
// signal exists.
void KeepRunningOnBrokenPipes();

// Requests to stop that come as window messages (Windows): WM_CLOSE, as
// `taskkill` without /F sends it to every top-level window of the program;
// WM_QUERYENDSESSION, the system asking before a log-off or shut-down whether
// the program may end; WM_ENDSESSION with wParam TRUE, the session ending
// now. `message` is what the window toolkit hands a native event filter (a
// MSG on Windows). Kind::None for every other message, and always where
// stop requests come as signals.
struct StopMessage {
    enum class Kind { None, CloseWindow, QueryEndSession, EndSession } kind = Kind::None;
    std::uintptr_t window = 0; // the window it is addressed to
    // Sent by another thread or program and being handled now (Windows:
    // InSendMessage), as opposed to posted or sent by the thread itself (the
    // window's default handling sends WM_CLOSE for the user's close box).
    bool sentFromElsewhere = false;
};
[[nodiscard]] StopMessage ReadStopMessage(const void* message);

} // namespace vorn::platform

namespace vorn::platform {

// Console programs.

enum class StandardStream { Output, Error };

// Writes UTF-8 text to the standard output or error, unbuffered. On a Windows
// console it goes as UTF-16 (WriteConsoleW), so that every character shows
// whatever the console's code page; to a file or a pipe as the UTF-8 bytes,
// each line end written CR LF on Windows. False when not all of it could be
// written (a closed pipe, a full disk).
bool WriteStandard(StandardStream stream, std::string_view utf8);

// From now on, a request to stop from outside ends the process at once
// (ExitNow), whatever handlers a library installs later (the Firebird client
// installs its own, which only shut its connections down): on POSIX SIGINT,
// SIGTERM and SIGHUP, with exit code 128 plus the signal's number (130 for
// Ctrl+C); on Windows the console's Ctrl+C, Ctrl+Break and close, with 130.
// A signal the process was started with ignored stays ignored. Call first
// thing in main, before any thread exists: threads started later inherit the
// signals blocked and a thread of its own takes them. False when it could
// not be arranged.
bool ExitOnStopRequest();

} // namespace vorn::platform
