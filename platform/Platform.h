// Every operating-system call the program makes, behind one small interface:
// PlatformPosix.cpp and PlatformWindows.cpp implement it, one per system.
// Depends on nothing of the program.
#pragma once

#include <chrono>
#include <optional>
#include <string>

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

// Under a locale whose character set is ASCII alone (C, POSIX), takes that
// locale's UTF-8 form for the character rules (LC_CTYPE), so that libraries
// that convert text through the locale (the Firebird client converts
// database paths) can hold any character. Every other category, and every
// other locale, stays as it is. Call after the locale has been set from the
// environment.
void KeepCharactersBeyondAscii();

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

} // namespace vorn::platform

namespace vorn::platform {

// Requests from outside to stop (SIGINT, SIGTERM, SIGHUP), taken out of the
// signal handlers' hands: they are blocked for the calling thread and every
// thread it starts later, and arrive on the returned descriptor instead, for
// the event loop to watch. Call first thing in main, before any thread
// exists: a thread started earlier keeps the old mask, and a library's own
// handler (the Firebird client installs some) would take the signal there.
// -1 where there is nothing to watch.
[[nodiscard]] int InterceptStopSignals();

// The stop request waiting on that descriptor: its signal number, or 0 when
// none is waiting. Never blocks.
[[nodiscard]] int TakeStopSignal(int descriptor);

// Calls `endNow` (which must end the process) when a stop request has waited
// on that descriptor for `grace` without being taken: the event loop that
// takes them is held up (a file that never opens, a session bus that never
// answers) or not running yet. A thread of its own watches from now on,
// without taking any request itself; call after InterceptStopSignals, so that
// it keeps the signals blocked. False when there is nothing to watch or no
// thread could be started.
bool EndOnUnheededStop(int descriptor, std::chrono::milliseconds grace, void (*endNow)());

} // namespace vorn::platform
