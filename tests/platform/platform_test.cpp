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
