// The operating-system layer: whole-file reads and dynamic libraries, on the
// system the tests run on.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vorn {
namespace {

const std::string kData = VORN_TEST_DATA;

TEST(PlatformTest, ReadWholeFileGivesEveryByte) {
    const platform::FileContents file = platform::ReadWholeFile(kData + "/ini/nul-bytes.ini");
    ASSERT_EQ(file.status, platform::FileContents::Status::Ok) << file.error;
    EXPECT_EQ(file.bytes,
              std::string("[VORNBASE1]\nDATABASE=ab\0cd\nNOME_LOJA=loja\0\n\0SERVER=host\n", 56));
}

TEST(PlatformTest, ReadWholeFileReportsMissingFile) {
    for (const std::string& path : {kData + "/ini/missing.ini", kData + "/missing-folder/x.ini"}) {
        const platform::FileContents file = platform::ReadWholeFile(path);
        EXPECT_EQ(file.status, platform::FileContents::Status::NotFound) << path;
        EXPECT_EQ(file.bytes, "");
    }
}

TEST(PlatformTest, ReadWholeFileFailsOnFolderWithSystemText) {
    const platform::FileContents file = platform::ReadWholeFile(kData + "/ini");
    EXPECT_EQ(file.status, platform::FileContents::Status::Failed);
    EXPECT_NE(file.error, "");
    EXPECT_EQ(file.error.find_first_of("\r\n"), std::string::npos) << file.error;
}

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

// Stop signals: taken from whatever handlers are installed, delivered on a
// descriptor.
#ifndef _WIN32
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#endif

namespace vorn {
namespace {

#ifndef _WIN32
std::atomic<int> handledSignals{0};

// Runs in a child process of its own (the signal mask is the whole process's
// to keep). A handler stands for a library's (the Firebird client installs
// one for SIGINT and SIGTERM), and a thread started after the interception
// stands for the threads the toolkit and the client start: neither may get a
// signal sent to the process; the descriptor gets each one, once.
[[noreturn]] void InterceptStopSignalsInChild() {
    const auto fail = [](const char* what, int value) {
        std::fprintf(stderr, "%s: %d\n", what, value);
        std::_Exit(1);
    };
    const int descriptor = platform::InterceptStopSignals();
    if (descriptor < 0)
        fail("no descriptor", descriptor);
    struct sigaction action {};
    action.sa_handler = [](int) { handledSignals.fetch_add(1); };
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    if (const int waiting = platform::TakeStopSignal(descriptor); waiting != 0)
        fail("a signal waiting before any was sent", waiting);

    std::atomic<bool> sent{false};
    std::thread later([&] {
        while (!sent.load())
            std::this_thread::yield();
        usleep(100000); // the signals' delivery time, with this thread running
    });
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        kill(getpid(), signal);
        sent.store(true);
        if (const int got = platform::TakeStopSignal(descriptor); got != signal)
            fail("descriptor gave", got);
    }
    later.join();
    if (const int extra = platform::TakeStopSignal(descriptor); extra != 0)
        fail("a signal left over", extra);
    if (handledSignals.load() != 0)
        fail("signals run by a handler", handledSignals.load());
    std::_Exit(0);
}

TEST(PlatformStopSignalsTest, SignalsReachTheDescriptorNotHandlersOrLaterThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(InterceptStopSignalsInChild(), ::testing::ExitedWithCode(0), "");
}
#else
TEST(PlatformStopSignalsTest, NothingToWatchInAProgramWithoutConsole) {
    EXPECT_EQ(platform::InterceptStopSignals(), -1);
    EXPECT_EQ(platform::TakeStopSignal(-1), 0);
}
#endif

} // namespace
} // namespace vorn
