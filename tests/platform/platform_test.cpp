// The operating-system layer: whole-file reads and dynamic libraries, on the
// system the tests run on.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/UnloadMarker.h"

#ifndef _WIN32
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "support/CaseName.h"
#include "support/Helpers.h"

extern char** environ;
#endif

namespace vorn {
namespace {

const std::string kData = VORN_TEST_DATA;

TEST(PlatformTest, ReadWholeFileGivesEveryByte) {
    const platform::FileContents file = platform::ReadWholeFile(kData + "/ini/nul-bytes.ini");
    ASSERT_EQ(file.status, platform::FileContents::Status::Ok) << file.error;
    EXPECT_EQ(file.bytes,
              std::string("[VORNBASE1]\nDATABASE=ab\0cd\nNOME_LOJA=loja\0\n\0SERVER=host\n", 56));
}

// A name no file can have is a missing file too, not a failure to report: a
// name longer than a file system holds, and a path longer than the system's
// limit for a whole path.
TEST(PlatformTest, ReadWholeFileReportsMissingFile) {
    std::string deepPath = kData;
    while (deepPath.size() < 5000)
        deepPath += "/folder";
    deepPath += "/x.ini";
    std::vector<std::string> paths = {kData + "/ini/missing.ini", kData + "/missing-folder/x.ini",
                                      kData + "/ini/FILIAIS-" + std::string(300, 'a') + ".ini",
                                      deepPath};
#ifdef _WIN32
    // Characters no Windows file name may hold.
    for (const char* name : {"FILIAIS-a?b.ini", "FILIAIS-*.ini", "FILIAIS-a<b>.ini",
                             "FILIAIS-a|b.ini", "FILIAIS-\"a\".ini"})
        paths.push_back(kData + "\\ini\\" + name);
#endif
    for (const std::string& path : paths) {
        const platform::FileContents file = platform::ReadWholeFile(path);
        EXPECT_EQ(file.status, platform::FileContents::Status::NotFound)
            << path.substr(0, 120) << "... (" << path.size() << " bytes): " << file.error;
        EXPECT_EQ(file.bytes, "");
    }
}

TEST(PlatformTest, ReadWholeFileFailsOnFolderWithSystemText) {
    const platform::FileContents file = platform::ReadWholeFile(kData + "/ini");
    EXPECT_EQ(file.status, platform::FileContents::Status::Failed);
    EXPECT_NE(file.error, "");
    EXPECT_EQ(file.error.find_first_of("\r\n"), std::string::npos) << file.error;
}

#ifndef _WIN32
// A named pipe, a device and a socket are there but are no regular file: each
// fails at once with what it is, rather than waiting for a writer that never
// comes or reading a device's endless bytes.
struct SpecialFileCase {
    const char* description;
    std::function<void(const std::string& path)> make{};
    const char* error = "";
};
using test::PrintTo;

class SpecialFileTest : public ::testing::TestWithParam<SpecialFileCase> {};

TEST_P(SpecialFileTest, FailsAtOnceSayingWhatItIs) {
    const SpecialFileCase& c = GetParam();
    const test::TempFolder folder;
    const std::string path = folder.Folder() + "FILIAIS-special.ini";
    c.make(path);
    // On a thread of its own, so that a read that never ends fails the test
    // rather than hanging it.
    auto read = std::make_shared<std::packaged_task<platform::FileContents()>>(
        [path] { return platform::ReadWholeFile(path); });
    std::future<platform::FileContents> result = read->get_future();
    std::thread([read] { (*read)(); }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the read of " << c.description << " never ended";
    const platform::FileContents file = result.get();
    EXPECT_EQ(file.status, platform::FileContents::Status::Failed);
    EXPECT_EQ(file.error, c.error);
    EXPECT_EQ(file.bytes, "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileTest,
    ::testing::Values(
        SpecialFileCase{
            .description = "named pipe without a writer",
            .make = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
            .error = "Is a named pipe (FIFO), not a regular file"},
        SpecialFileCase{
            .description = "link to an endless device",
            .make =
                [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
            .error = "Is a device, not a regular file"},
        SpecialFileCase{
            .description = "listening socket",
            .make =
                [](const std::string& path) {
                    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    ASSERT_LT(path.size(), sizeof address.sun_path);
                    std::strcpy(address.sun_path, path.c_str());
                    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                    ASSERT_EQ(listen(fd, 1), 0);
                    close(fd); // the file stays a socket
                },
            .error = "Is a socket, not a regular file"},
        SpecialFileCase{
            .description = "folder",
            .make = [](const std::string& path) { std::filesystem::create_directory(path); },
            .error = "Is a directory"}),
    test::CaseName());
#endif

#ifdef _WIN32
const char* const kSystemLibrary = "kernel32.dll";
const char* const kSystemSymbol = "GetTickCount";
const char* const kMissingLibrary = "vorn-no-such-library.dll";
#else
const char* const kSystemLibrary = "libm.so.6";
const char* const kSystemSymbol = "cos";
const char* const kMissingLibrary = "libvorn-no-such-library.so";
#endif

TEST(PlatformTest, LoadsSystemLibraryAndFindsSymbol) {
    const platform::LoadedLibrary library = platform::LoadDynamicLibrary(kSystemLibrary);
    ASSERT_NE(library.handle, nullptr) << library.error;
    EXPECT_NE(platform::LibrarySymbol(library.handle, kSystemSymbol), nullptr);
    EXPECT_EQ(platform::LibrarySymbol(library.handle, "vorn_no_such_symbol"), nullptr);
}

TEST(PlatformTest, MissingLibraryIsNotFound) {
    const std::string folder = (std::filesystem::path(kData) / "no-such-folder").string();
    for (const std::string& name : {std::string(kMissingLibrary), folder + "/" + kMissingLibrary}) {
        const platform::LoadedLibrary library = platform::LoadDynamicLibrary(name);
        EXPECT_EQ(library.handle, nullptr) << name;
        EXPECT_TRUE(library.notFound) << name << ": " << library.error;
        EXPECT_NE(library.error, "") << name;
    }
}

TEST(PlatformTest, FileThatIsNoLibraryIsFoundButNotLoaded) {
    const std::string path = kData + "/ini/values.ini";
    const platform::LoadedLibrary library = platform::LoadDynamicLibrary(path);
    EXPECT_EQ(library.handle, nullptr);
    EXPECT_FALSE(library.notFound) << library.error;
    EXPECT_NE(library.error, "");
}

#ifndef _WIN32

// Runs the probe with `names` under an environment changed by `settings`
// ("NAME=value", or "NAME" alone to remove it) and gives its output lines.
std::vector<std::string> RunProbe(const std::vector<std::string>& settings,
                                  const std::vector<std::string>& names) {
    std::vector<std::string> arguments{VORN_DL_PROBE};
    arguments.insert(arguments.end(), names.begin(), names.end());
    const vorn::test::ProgramRun run = vorn::test::RunWithEnvironment(arguments, settings);
    if (!run.started)
        return {"cannot start " + arguments.front()};
    std::vector<std::string> lines;
    for (std::size_t begin = 0, end; (end = run.output.find('\n', begin)) != std::string::npos;
         begin = end + 1)
        lines.push_back(run.output.substr(begin, end - begin));
    if (!run.exitedCleanly)
        lines.push_back("probe exited abnormally");
    return lines;
}

// Missing or there but not loadable decides which of its two messages the
// Firebird layer shows, so the answer must not hang on the loader's message,
// which comes in the user's language. A library that is there but lacks a
// library it needs counts as there.
TEST(PlatformTest, MissingOrUnloadableLibraryWhateverTheMessageLanguage) {
    const std::filesystem::path needsAbsent = VORN_NEEDS_ABSENT;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorn-dl-probe-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "libvorn_not_a_library.so") << "[VORNBASE1]\n";

    struct Case {
        std::string name;
        std::string status;
    };
    const Case cases[] = {
        {"libvorn-no-such-library.so", "missing"},
        {"libvorn_needs_absent.so", "found"},
        {"libvorn_not_a_library.so", "found"},
        {"libm.so.6", "loaded"},
        {(folder / "no-such-folder" / "libvorn_needs_absent.so").string(), "missing"},
        {needsAbsent.string(), "found"},
        {(folder / "libvorn_not_a_library.so").string(), "found"},
    };
    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(c.name);

    const std::string searchPath =
        "LD_LIBRARY_PATH=" + folder.string() + ":" + needsAbsent.parent_path().string();
    const std::vector<std::string> english =
        RunProbe({searchPath, "LC_ALL=C", "LANGUAGE", "LANG", "LC_MESSAGES"}, names);
    const std::vector<std::string> portuguese = RunProbe(
        {searchPath, "LC_ALL=pt_BR.UTF-8", "LANGUAGE=pt_BR", "LANG", "LC_MESSAGES"}, names);
    std::filesystem::remove_all(folder);

    for (const auto* run : {&english, &portuguese}) {
        ASSERT_EQ(run->size(), std::size(cases)) << (run->empty() ? "" : run->back());
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const std::string& line = (*run)[i];
            EXPECT_EQ(line.substr(0, line.find('\t')), cases[i].status)
                << cases[i].name << (run == &english ? " (C)" : " (pt_BR)") << ": " << line;
        }
    }
    // The second run really saw translated messages (libc-l10n installed).
    EXPECT_NE(english[0], portuguese[0]);
}

#endif

// ---------------------------------------------------------------------------
// Libraries unloaded and the quick way out, seen through copies of a library
// that marks its own loading and unloading (support/UnloadMarker.h).

// A fresh copy of the marker library in a folder named `name` beside this
// executable. The same path in a death test's child, which may run the test
// again from its start.
std::filesystem::path MarkerCopy(const std::string& name) {
    const std::filesystem::path copy =
        std::filesystem::path(platform::ExecutablePath()).parent_path() / name /
        test::kUnloadMarkerName;
    std::filesystem::remove_all(copy.parent_path());
    test::PlaceUnloadMarker(copy);
    return copy;
}

TEST(PlatformTest, UnloadLetsTheLibraryGo) {
    const std::filesystem::path library = MarkerCopy("unload");
    const platform::LoadedLibrary loaded = platform::LoadDynamicLibrary(library.string());
    ASSERT_NE(loaded.handle, nullptr) << loaded.error;
    EXPECT_EQ(test::MarkText(library, ".loaded"), "loaded");
    EXPECT_FALSE(std::filesystem::exists(test::MarkOf(library, ".unloaded")));

    platform::UnloadDynamicLibrary(loaded.handle);
    EXPECT_EQ(test::MarkText(library, ".unloaded"), test::kUnloaded);
    platform::UnloadDynamicLibrary(nullptr); // nothing to unload: nothing happens
    std::filesystem::remove_all(library.parent_path());
}

// In a death test's child: the marker library loaded, and with `traps`
// everything a normal exit would run set to change the exit code (an exit
// handler, a static object's destructor); a line written to a fully buffered
// standard error; then the end.
[[noreturn]] void EndWithMarkerLoaded(const std::filesystem::path& library, bool exitNow) {
    if (!platform::LoadDynamicLibrary(library.string()).handle)
        std::_Exit(2);
    if (exitNow) {
        std::atexit([] { std::_Exit(3); });
        static struct StaticObject {
            ~StaticObject() { std::_Exit(4); }
        } object;
        static_cast<void>(object);
    }
    static char buffer[4096];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    std::fputs("written just before the end\n", stderr);
    if (exitNow)
        platform::ExitNow(7);
    std::exit(7);
}

struct EndCase {
    const char* description;
    bool exitNow;
    const char* unloaded; // the unload mark's text, or nullptr for none
};

TEST(PlatformTest, ExitNowEndsWithTheCodeAndRunsNoExitOrUnloadCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const EndCase cases[] = {
        {"ExitNow", true, nullptr},
        // The normal exit, to show that the marks see unload code run at an
        // exit (Windows: every DLL's detach code, which ExitProcess runs).
        {"exit", false, test::kUnloadedAtExit},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.description);
        const std::filesystem::path library = MarkerCopy(std::string("end-") + c.description);
        // The code given, the buffered line flushed; no trap changed the code
        EXPECT_EXIT(EndWithMarkerLoaded(library, c.exitNow), ::testing::ExitedWithCode(7),
                    "written just before the end");
        EXPECT_EQ(test::MarkText(library, ".loaded"), "loaded");
        if (c.unloaded) {
            EXPECT_EQ(test::MarkText(library, ".unloaded"), c.unloaded);
        } else {
            EXPECT_FALSE(std::filesystem::exists(test::MarkOf(library, ".unloaded")))
                << test::MarkText(library, ".unloaded");
        }
        std::filesystem::remove_all(library.parent_path());
    }
}

TEST(PlatformTest, RawCommandLineOnlyWhereTheSystemGivesOne) {
#ifdef _WIN32
    EXPECT_TRUE(platform::RawCommandLine().has_value());
    EXPECT_EQ(platform::PathDelimiter(), '\\');
#else
    EXPECT_FALSE(platform::RawCommandLine().has_value());
    EXPECT_EQ(platform::PathDelimiter(), '/');
#endif
}

} // namespace
} // namespace vorn

// Stop requests: signals taken from whatever handlers are installed and
// delivered on a descriptor; and the deadline every request starts.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "support/AddressSpace.h"
#include "support/CaseName.h"

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace vorn {
namespace {

#ifndef _WIN32
std::atomic<int> handledSignals{0};

// The stop request handed on through the descriptor, as the event loop takes
// it once the descriptor is readable (up to `waitMs`); 0 when none came.
int AwaitStopSignal(int descriptor, int waitMs = 5000) {
    pollfd ready{descriptor, POLLIN, 0};
    if (poll(&ready, 1, waitMs) != 1)
        return 0;
    return platform::TakeStopSignal(descriptor);
}

// Runs in a child process of its own (the signal mask is the whole process's
// to keep). A handler stands for a library's (the Firebird client installs
// one for SIGINT and SIGTERM), and a thread started after the interception
// stands for the threads the toolkit and the client start: neither may get a
// signal sent to the process; the descriptor gets each one, once, but for
// SIGHUP, which the process was started with ignored (nohup): it stays
// ignored. No deadline is prepared: none may end the child.
[[noreturn]] void InterceptStopSignalsInChild() {
    const auto fail = [](const char* what, int value) {
        std::fprintf(stderr, "%s: %d\n", what, value);
        std::_Exit(1);
    };
    signal(SIGHUP, SIG_IGN);
    const platform::StopSignals stops = platform::InterceptStopSignals();
    if (stops.descriptor < 0 || !stops.failure.empty())
        fail("no descriptor", stops.descriptor);
    struct sigaction action {};
    action.sa_handler = [](int) { handledSignals.fetch_add(1); };
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    if (const int waiting = platform::TakeStopSignal(stops.descriptor); waiting != 0)
        fail("a signal waiting before any was sent", waiting);

    std::atomic<bool> sent{false};
    std::thread later([&] {
        while (!sent.load())
            std::this_thread::yield();
        usleep(100000); // the signals' delivery time, with this thread running
    });
    for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
        kill(getpid(), signal);
        sent.store(true);
        const int expected = signal == SIGHUP ? 0 : signal;
        if (const int got = AwaitStopSignal(stops.descriptor, signal == SIGHUP ? 300 : 5000);
            got != expected)
            fail("descriptor gave", got);
    }
    later.join();
    if (const int extra = platform::TakeStopSignal(stops.descriptor); extra != 0)
        fail("a signal left over", extra);
    if (handledSignals.load() != 0)
        fail("signals run by a handler", handledSignals.load());
    std::_Exit(0);
}

TEST(PlatformStopSignalsTest, SignalsReachTheDescriptorNotHandlersOrLaterThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(InterceptStopSignalsInChild(), ::testing::ExitedWithCode(0), "");
}

// A write to a pipe nobody reads fails; it does not end the process.
TEST(PlatformStopSignalsTest, ABrokenPipeIsAnErrorNotTheProcesssEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::KeepRunningOnBrokenPipes();
            int ends[2];
            if (pipe(ends) != 0)
                std::_Exit(2);
            close(ends[0]);
            const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
            std::_Exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#else
TEST(PlatformStopSignalsTest, NothingToWatchInAProgramWithoutConsole) {
    const platform::StopSignals stops = platform::InterceptStopSignals();
    EXPECT_EQ(stops.descriptor, -1);
    EXPECT_EQ(stops.failure, "");
    EXPECT_EQ(platform::TakeStopSignal(-1), 0);
}
#endif

// The stop deadline, each case in a child process of its own (the signal
// mask and the deadline are the whole process's). A request is a signal
// where they come as signals, and on Windows the call the window-message
// filter makes. The child marks the time just before the deadline on its
// standard error; a child still running well after it ends with code 9.
using Milliseconds = std::chrono::milliseconds;
constexpr Milliseconds kDeadline{500};
constexpr Milliseconds kMarkBefore{150};
constexpr Milliseconds kLateAfter{300};
// Later than kLateAfter: a deadline the second request moved would be seen.
constexpr Milliseconds kSecondRequestAfter{400};
constexpr int kClosedCode = 5;
constexpr int kOutlivedCode = 9;

struct DeadlineCase {
    const char* description;
    int requests = 1;  // a second one comes kSecondRequestAfter after the first
    bool taken = true; // the event loop's part takes the first (signals only)
    std::optional<Milliseconds> closedAfter{}; // the gentle close ends it, code kClosedCode
    int code = 0;                              // 0: the deadline ended it
    bool noNewThread = false; // no thread can be made once the deadline is prepared
};
using test::PrintTo;

void SendStopRequest(int signal) {
#ifdef _WIN32
    static_cast<void>(signal);
    platform::StartStopDeadline();
#else
    kill(getpid(), signal);
#endif
}

[[noreturn]] void StopRequestsInChild(const DeadlineCase& c) {
    const platform::StopSignals stops = platform::InterceptStopSignals();
    if (!stops.failure.empty() || !platform::PrepareStopDeadline(kDeadline).empty())
        std::_Exit(1);
#ifndef _WIN32
    if (stops.descriptor < 0)
        std::_Exit(1);
#endif
#ifdef VORN_CAN_LIMIT_ADDRESS_SPACE
    if (c.noNewThread) {
        // Not even room for a thread's stack: a stop must make none.
        if (!test::LimitAddressSpace(test::DefaultThreadStack() / 2))
            std::_Exit(2);
        try {
            std::thread([] {}).join();
            std::_Exit(3); // the limit left room for a thread after all
        } catch (const std::system_error&) {
        }
    }
#endif
    const auto first = std::chrono::steady_clock::now();
    if (c.requests > 0)
        SendStopRequest(SIGTERM);
#ifndef _WIN32
    // What the event loop does: take the request, then close the window.
    if (c.taken && AwaitStopSignal(stops.descriptor) != SIGTERM)
        std::_Exit(1);
#endif
    if (c.requests > 1) {
        std::this_thread::sleep_until(first + kSecondRequestAfter);
        SendStopRequest(SIGINT);
    }
    if (c.closedAfter) {
        std::this_thread::sleep_until(first + *c.closedAfter);
        std::exit(kClosedCode); // the normal exit, the deadline still to come
    }
    // The close blocks (a window that waits on a frozen display).
    std::this_thread::sleep_until(first + kDeadline - kMarkBefore);
    std::fputs("still running just before the deadline\n", stderr);
    std::this_thread::sleep_until(first + kDeadline + kLateAfter);
    std::_Exit(kOutlivedCode);
}

class StopDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

// A request ends the process within the bound, with exit code 0 as a handled
// stop, whether or not the event loop took it, however long its close would
// block and whether or not a thread can still be made; not before, so that
// the gentle close still comes first when it can finish; and never without
// a request.
TEST_P(StopDeadlineTest, EndsTheProcessAtTheBoundUnlessItEndedFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeadlineCase& c = GetParam();
    EXPECT_EXIT(StopRequestsInChild(c), ::testing::ExitedWithCode(c.code),
                c.code == kClosedCode ? "" : "still running just before the deadline");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopDeadlineTest,
    ::testing::Values(DeadlineCase{.description = "taken then the close blocks"},
#ifndef _WIN32
                      DeadlineCase{.description = "never taken by a held up loop", .taken = false},
#endif
#ifdef VORN_CAN_LIMIT_ADDRESS_SPACE
                      DeadlineCase{.description = "no thread can be made any more",
                                   .noNewThread = true},
#endif
                      DeadlineCase{.description = "a second request keeps the first ones deadline",
                                   .requests = 2},
                      DeadlineCase{.description = "the gentle close ends first",
                                   .closedAfter = Milliseconds(100),
                                   .code = kClosedCode},
                      DeadlineCase{.description = "no request no deadline",
                                   .requests = 0,
                                   .taken = false,
                                   .code = kOutlivedCode}),
    test::CaseName());

} // namespace
} // namespace vorn
