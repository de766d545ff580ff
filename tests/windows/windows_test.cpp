// Windows only: what the core takes from the system there (the raw command
// line, the executable's folder, the user's regional separators, a file held
// open by another program) and how the Firebird client library is looked for
// beside the executable. The helpers in tests/windows/ lie beside this test
// executable. Files these tests put there are removed again by each test.
#ifdef _WIN32

// Before windows.h, which would bring in the older winsock.h (support/Helpers.h
// needs winsock2.h).
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/BranchConfig.h"
#include "core/config/CommandLine.h"
#include "core/sweep/SweepPlan.h"
#include "core/text/DisplayFormat.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdVisit.h"
#include "platform/Platform.h"
#include "support/CaseName.h"
#include "support/ClientLibrary.h"
#include "support/Helpers.h"
#include "support/UnloadMarker.h"
#include "support/VisitOnce.h"

namespace vorn {
namespace {

using test::PrintTo;
using test::TempFolder;

std::string Utf8(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int length = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

// This executable's folder with its final backslash, asked of the system here
// rather than through the code under test.
std::wstring OwnFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteBytes(const std::wstring& path, std::string_view bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size()) << Utf8(path);
}

// A file put somewhere for one test and removed at its end. A library the
// test process has loaded from it is unloaded first, or the file could not go.
class PlacedFile {
  public:
    explicit PlacedFile(std::wstring path) : path_(std::move(path)) {}
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;
    ~PlacedFile() {
        const std::wstring name = path_.substr(path_.find_last_of(L'\\') + 1);
        for (int i = 0; i < 16; ++i) {
            const HMODULE module = GetModuleHandleW(name.c_str());
            if (!module)
                break;
            FreeLibrary(module);
        }
        DeleteFileW(path_.c_str());
        DeleteFileW((path_ + L".loaded").c_str());
        DeleteFileW((path_ + L".unloaded").c_str());
    }
    [[nodiscard]] const std::wstring& Path() const { return path_; }

  private:
    std::wstring path_;
};

// ---------------------------------------------------------------------------
// Start-up: the probe program, copied into a folder with a non-ASCII name and
// started with a command line of the test's choosing.

struct ProbeReport {
    std::string folder;
    std::string sufixoFiliais;
    std::string codigoProduto;
    std::vector<std::string> arguments;
};

// How a program run by RunAndWait went.
struct ChildRun {
    bool started = false;
    DWORD startError = 0; // when not started
    bool ended = false;   // within the minute
    DWORD exitCode = ~DWORD{0};
};

// Runs `exe` with exactly `commandLine` as its raw command line, in
// `workingFolder` (this process's when null), and waits up to a minute for it.
ChildRun RunAndWait(const std::wstring& exe, std::wstring commandLine,
                    const wchar_t* workingFolder = nullptr) {
    ChildRun run;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line: a copy of its own.
    run.started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, workingFolder, &startup, &process) != FALSE;
    if (!run.started) {
        run.startError = GetLastError();
        return run;
    }
    run.ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

// Runs `exe` with exactly `commandLine` as its raw command line.
ProbeReport RunStartProbe(const std::wstring& exe, const std::wstring& commandLine) {
    const std::wstring output = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"report.bin";
    DeleteFileW(output.c_str());
    SetEnvironmentVariableW(L"VORN_START_PROBE_OUTPUT", output.c_str());
    const ChildRun run = RunAndWait(exe, commandLine);
    SetEnvironmentVariableW(L"VORN_START_PROBE_OUTPUT", nullptr);
    if (!run.started) {
        ADD_FAILURE() << "CreateProcessW failed: " << run.startError;
        return {};
    }
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << "the probe could not write its report";

    std::string bytes;
    if (std::FILE* const file = _wfopen(output.c_str(), L"rb")) {
        char chunk[4096];
        while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file))
            bytes.append(chunk, got);
        std::fclose(file);
    }
    std::vector<std::string> fields;
    for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
         start = end + 1)
        fields.emplace_back(bytes, start, end - start);
    if (fields.size() < 3) {
        ADD_FAILURE() << "incomplete report: " << fields.size() << " fields";
        return {};
    }
    return {fields[0], fields[1], fields[2], {fields.begin() + 3, fields.end()}};
}

// Where the probe runs: "Filial São Paulo" with a blank and a non-ASCII letter.
const std::wstring kProbeFolder = L"Filial S\u00E3o Paulo";

class StartProbe {
  public:
    StartProbe()
        : folder_("vorn-windows-test", kProbeFolder),
          exe_(folder_.NativeFolder() + L"Vorn_Estoque.exe") {
        copied_ = CopyFileW((OwnFolder() + L"vorn_start_probe.exe").c_str(), exe_.c_str(), FALSE);
    }
    [[nodiscard]] bool Ready() const { return copied_; }
    [[nodiscard]] const std::wstring& Exe() const { return exe_; }
    [[nodiscard]] std::wstring Folder() const { return folder_.NativeFolder(); }

  private:
    TempFolder folder_;
    std::wstring exe_;
    bool copied_ = false;
};

struct CommandLineCase {
    const char* description;
    std::wstring commandLine;
    std::vector<std::wstring> arguments;
    std::wstring sufixoFiliais;
    std::int32_t codigoProduto;
};

class RawCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(RawCommandLineTest, SplitsTheSystemsCommandLineByTheProgramsRules) {
    const CommandLineCase& c = GetParam();
    StartProbe probe;
    ASSERT_TRUE(probe.Ready()) << "vorn_start_probe.exe must lie beside the test executable";

    const ProbeReport report = RunStartProbe(probe.Exe(), c.commandLine);

    std::vector<std::string> expected;
    for (const std::wstring& argument : c.arguments)
        expected.push_back(Utf8(argument));
    EXPECT_EQ(report.arguments, expected);
    EXPECT_EQ(report.sufixoFiliais, Utf8(c.sufixoFiliais));
    EXPECT_EQ(report.codigoProduto, std::to_string(c.codigoProduto));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RawCommandLineTest,
    ::testing::Values(
        CommandLineCase{
            "plain arguments", L"Vorn_Estoque.exe -01 -123", {L"-01", L"-123"}, L"01", 123},
        CommandLineCase{"no arguments", L"Vorn_Estoque.exe", {}, L"", 0},
        CommandLineCase{"program path quoted with blanks",
                        L"\"C:\\Lojas Centro\\Vorn_Estoque.exe\" -01 -123",
                        {L"-01", L"-123"},
                        L"01",
                        123},
        CommandLineCase{"tabs and runs of blanks",
                        L"Vorn_Estoque.exe \t -01\t\t-123   ",
                        {L"-01", L"-123"},
                        L"01",
                        123},
        CommandLineCase{"control characters separate",
                        L"Vorn_Estoque.exe\x01-01\x1F\x0B-123",
                        {L"-01", L"-123"},
                        L"01",
                        123},
        CommandLineCase{"quoted blanks belong to the argument",
                        L"Vorn_Estoque.exe \"-01 Centro\" \"- 7\"",
                        {L"-01 Centro", L"- 7"},
                        L"01 Centro",
                        7},
        CommandLineCase{"quoted trailing blank makes the code invalid",
                        L"Vorn_Estoque.exe -01 \"-7 \"",
                        {L"-01", L"-7 "},
                        L"01",
                        0},
        CommandLineCase{"a quote inside an argument toggles quoting",
                        L"Vorn_Estoque.exe -0\"1 2\"3 -123",
                        {L"-01 23", L"-123"},
                        L"01 23",
                        123},
        CommandLineCase{"doubled quotes add nothing and do not toggle",
                        L"Vorn_Estoque.exe -0\"\"1 \"-1\"\"23\"",
                        {L"-01", L"-123"},
                        L"01",
                        123},
        CommandLineCase{"a backslash before a quote is no escape",
                        L"Vorn_Estoque.exe \"-C:\\Lojas\\\" -123",
                        {L"-C:\\Lojas\\", L"-123"},
                        L"C:\\Lojas\\",
                        123},
        CommandLineCase{"non-ASCII first character dropped whole",
                        L"Vorn_Estoque.exe \u00C7S\u00E3o_Jos\u00E9 -123",
                        {L"\u00C7S\u00E3o_Jos\u00E9", L"-123"},
                        L"S\u00E3o_Jos\u00E9",
                        123},
        CommandLineCase{"character outside the BMP as the first character",
                        L"Vorn_Estoque.exe \U0001F3EA01 \U0001F3EA0x1F",
                        {L"\U0001F3EA01", L"\U0001F3EA0x1F"},
                        L"01",
                        31},
        CommandLineCase{"third argument ignored",
                        L"Vorn_Estoque.exe -01 -123 -999",
                        {L"-01", L"-123", L"-999"},
                        L"01",
                        123}),
    test::CaseName());

TEST(WindowsStartTest, PastaExecutavelIsTheFolderTheSystemStartedTheProgramFrom) {
    // Given the program copied into a folder whose name has a blank and a non-ASCII letter
    StartProbe probe;
    ASSERT_TRUE(probe.Ready());
    // When it starts, whatever its command line says its name is
    const ProbeReport report = RunStartProbe(probe.Exe(), L"\"D:\\Elsewhere\\Other.exe\" -01 -5");
    // Then its folder is the real one, in UTF-8, with the final backslash
    EXPECT_EQ(report.folder, Utf8(probe.Folder()));
    EXPECT_TRUE(report.folder.ends_with(Utf8(L"\\" + kProbeFolder + L"\\"))) << report.folder;
}

TEST(WindowsStartTest, PastaExecutavelOfTheTestExecutable) {
    const std::string folder = PastaExecutavel();
    ASSERT_TRUE(folder.ends_with("\\")) << folder;
    EXPECT_EQ(folder, Utf8(OwnFolder()));
    // Under Wine too the path carries a drive letter (Z:\ for the Unix root).
    EXPECT_EQ(folder.substr(1, 2), ":\\") << folder;
    EXPECT_TRUE(FileExists(OwnFolder() + L"windows_tests.exe")) << folder;
}

// ---------------------------------------------------------------------------
// Regional number format.

std::string LocaleSetting(LCTYPE type) {
    wchar_t value[16] = {};
    EXPECT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, value, 16), 0);
    return Utf8(value);
}

// Code points in a UTF-8 text.
std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

TEST(WindowsRegionalTest, SeparatorsAreTheUsersLocaleSettings) {
    // The Wine test run sets up a Brazilian Portuguese user, whose separators
    // ("." and ",") are the reverse of the program's fallbacks.
    const std::string thousands = LocaleSetting(LOCALE_STHOUSAND);
    const std::string decimal = LocaleSetting(LOCALE_SDECIMAL);
    ASSERT_EQ(CharacterCount(thousands), 1u) << thousands;
    ASSERT_EQ(CharacterCount(decimal), 1u) << decimal;

    const platform::RegionalNumberSettings read = platform::ReadRegionalNumberSettings();
    EXPECT_EQ(read.thousands, thousands);
    EXPECT_EQ(read.decimal, decimal);

    const NumberSeparators& used = RegionalNumberSeparators();
    EXPECT_EQ(used.thousands, thousands);
    EXPECT_EQ(used.decimal, decimal);
    EXPECT_EQ(FormatEstoque(-1234567.891, used),
              "-1" + thousands + "234" + thousands + "567" + decimal + "891");
    EXPECT_EQ(FormatEstoque(0.5, used), "0" + decimal + "500");
}

// ---------------------------------------------------------------------------
// The branch configuration file beside the executable.

TEST(WindowsConfigTest, ReadsTheFileBesideTheProgramAndReportsItWhenHeldOpenForWriting) {
    // Given FILIAIS-<non-ASCII suffix>.ini beside the executable
    const std::wstring suffix = L"S\u00E3o-" + std::to_wstring(GetCurrentProcessId());
    const PlacedFile ini(OwnFolder() + L"FILIAIS-" + suffix + L".ini");
    WriteBytes(ini.Path(),
               "[VORNBASE1]\r\nDATABASE=\"C:\\Dados\\Filial 1.FDB\"\r\nSERVER=10.0.0.5\r\n");
    const std::optional<std::string> path = ConfigFilePath(PastaExecutavel(), Utf8(suffix));
    ASSERT_TRUE(path.has_value());
    ASSERT_EQ(*path, Utf8(ini.Path()));

    // When it is read, the branch is configured from it
    const SweepPlan plan = ReadSweepPlan(path, 123);
    ASSERT_EQ(plan.error, std::nullopt);
    ASSERT_EQ(plan.branches.size(), static_cast<std::size_t>(kBranchCount));
    const std::optional<ConfiguredBranch>& branch = plan.branches.front().branch;
    ASSERT_TRUE(branch.has_value());
    EXPECT_EQ(branch->settings.database, "C:\\Dados\\Filial 1.FDB");
    EXPECT_EQ(ConnectionString(branch->settings), "10.0.0.5/3099:C:\\Dados\\Filial 1.FDB");

    // While another program holds it open for writing, reading it fails with
    // the path and the system's description of the failure
    const HANDLE writer = CreateFileW(ini.Path().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const SweepPlan held = ReadSweepPlan(path, 123);
    CloseHandle(writer);
    EXPECT_EQ(held.branches.size(), 0u);
    const std::string message = held.error.value_or("");
    const std::string prefix = "Unable to open file \"" + *path + "\": ";
    ASSERT_TRUE(message.starts_with(prefix)) << message;
    EXPECT_GT(message.size(), prefix.size()) << message;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
}

// ---------------------------------------------------------------------------
// The client library: fbclient25.dll, then fbclient.dll, looked for at the
// first connection attempt by the system's search, which starts in the
// executable's folder.

// The client's texts for its default names (support/ClientLibrary.h): which
// one a search gives tells whether it found a file under the last name.
const std::string kNoneLoadable = test::NoneLoadableText(FirebirdClient::DefaultLibraryNames());
const std::string kFoundNotLoadable =
    test::FoundNotLoadableText(FirebirdClient::DefaultLibraryNames());

enum class Placed { Nothing, Junk, LoadableButNoClient };

struct LibraryCase {
    const char* description;
    Placed fbclient25;
    Placed fbclient;
    bool foundButNotLoadable; // else: none can be found or loaded
};

std::unique_ptr<PlacedFile> Place(const std::wstring& name, Placed what) {
    if (what == Placed::Nothing)
        return nullptr;
    auto file = std::make_unique<PlacedFile>(OwnFolder() + name);
    if (what == Placed::Junk)
        WriteBytes(file->Path(), "MZ but nothing of a library follows\r\n");
    else
        test::PlaceUnloadMarker(file->Path());
    return file;
}

BranchConnectionSettings BranchSettings() {
    BranchConnectionSettings settings;
    settings.hostName = "127.0.0.1";
    settings.port = 3099;
    settings.database = "C:\\Dados\\B1.FDB";
    settings.user = "SYSDBA";
    settings.password = "masterkey";
    settings.clientCodepage = "WIN1252";
    return settings;
}

// The text of a visit to BranchSettings() over `client` that could not attach.
std::string ConnectError(FirebirdClient& client) {
    FirebirdVisitor visitor(RegionalNumberSeparators(), client);
    const BranchResult result = test::VisitOnce(visitor, BranchSettings(), 123);
    return result.kind == BranchResult::Kind::ConnectionFailed ? result.message : "<attached>";
}

bool ModuleLoaded(const wchar_t* name) {
    return GetModuleHandleW(name) != nullptr;
}

class ClientLibraryTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(ClientLibraryTest, LooksForTheLibraryAtTheFirstConnectionAttempt) {
    const LibraryCase& c = GetParam();
    ASSERT_FALSE(FileExists(OwnFolder() + L"fbclient25.dll"));
    ASSERT_FALSE(FileExists(OwnFolder() + L"fbclient.dll"));
    const auto fbclient25 = Place(L"fbclient25.dll", c.fbclient25);
    const auto fbclient = Place(L"fbclient.dll", c.fbclient);

    // Creating the client loads nothing
    FirebirdClient client;
    EXPECT_FALSE(ModuleLoaded(L"fbclient25.dll"));
    EXPECT_FALSE(ModuleLoaded(L"fbclient.dll"));

    // The attempt tries both names and fails with the text for what it found
    const std::string text = ConnectError(client);
    if (c.foundButNotLoadable)
        EXPECT_EQ(text, kFoundNotLoadable);
    else
        EXPECT_EQ(text, kNoneLoadable);
    // A library that loads but is no client was really loaded by the attempt,
    // and unloaded again: nothing of it stays in the process
    for (const auto& [name, placed] :
         {std::pair{L"fbclient25.dll", c.fbclient25}, std::pair{L"fbclient.dll", c.fbclient}}) {
        SCOPED_TRACE(Utf8(name));
        EXPECT_FALSE(ModuleLoaded(name));
        if (placed == Placed::LoadableButNoClient) {
            const std::filesystem::path path = OwnFolder() + name;
            EXPECT_EQ(test::MarkText(path, ".loaded"), "loaded");
            EXPECT_EQ(test::MarkText(path, ".unloaded"), test::kUnloaded);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientLibraryTest,
    ::testing::Values(
        LibraryCase{"neither present", Placed::Nothing, Placed::Nothing, false},
        LibraryCase{"fbclient dll is no library", Placed::Nothing, Placed::Junk, true},
        LibraryCase{"fbclient dll loads but is no Firebird client", Placed::Nothing,
                    Placed::LoadableButNoClient, true},
        LibraryCase{"only fbclient25 dll there and no library: the last name decides", Placed::Junk,
                    Placed::Nothing, false},
        LibraryCase{"fbclient25 dll loads but is no client and fbclient dll is missing",
                    Placed::LoadableButNoClient, Placed::Nothing, false},
        LibraryCase{"fbclient25 dll loads but is no client and fbclient dll is no library",
                    Placed::LoadableButNoClient, Placed::Junk, true}),
    test::CaseName());

TEST(WindowsClientLibraryTest, FailedLoadIsTriedAgainAtTheNextAttempt) {
    FirebirdClient client;

    EXPECT_EQ(ConnectError(client), kNoneLoadable);
    {
        // A file appears under the second name between two attempts
        const auto fbclient = Place(L"fbclient.dll", Placed::Junk);
        EXPECT_EQ(ConnectError(client), kFoundNotLoadable);
    }
    EXPECT_EQ(ConnectError(client), kNoneLoadable);
    EXPECT_FALSE(ModuleLoaded(L"fbclient.dll"));
}

TEST(WindowsClientLibraryTest, ClientThatLacksItsRuntimeIsFoundButNotLoadable) {
    // Given fbclient.dll in a folder on PATH, needing a DLL that is nowhere.
    // (Wine keeps such a file mapped until the process ends, so it goes to a
    // temporary folder rather than beside the executable.)
    const TempFolder folder("vorn-windows-test", L"on-path");
    const std::wstring fbclient = folder.NativeFolder() + L"fbclient.dll";
    ASSERT_TRUE(CopyFileW((OwnFolder() + L"vorn_client_needs_runtime.dll").c_str(),
                          fbclient.c_str(), FALSE));
    std::wstring path(32767, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    SetEnvironmentVariableW(L"PATH", (folder.NativeFolder() + L";" + path).c_str());

    FirebirdClient client;
    const std::string text = ConnectError(client);
    SetEnvironmentVariableW(L"PATH", path.c_str());

    // Then the file was found, so the text is not the one for a missing library
    EXPECT_EQ(text, kFoundNotLoadable);
    EXPECT_FALSE(ModuleLoaded(L"fbclient.dll"));
}

// The client library is looked for in the program's folder, the system
// folders and PATH, never in the working folder: a shortcut may start the
// program in any folder, and a DLL lying there would run its code in the
// program (its DllMain) before the client beside the program is even tried.
struct WorkingFolderCase {
    const char* description;
    bool startUp;              // the program's start-up has run
    bool workingFolderLibrary; // the library in the working folder is loaded
};

class WorkingFolderTest : public ::testing::TestWithParam<WorkingFolderCase> {};

TEST_P(WorkingFolderTest, ClientLibraryThereIsNeverLoaded) {
    const WorkingFolderCase& c = GetParam();
    // Given the program with fbclient.dll beside it, started in a folder that
    // holds fbclient25.dll (the name tried first); both load but are no client
    const TempFolder root("vorn-windows-test");
    const std::filesystem::path program = std::filesystem::path(root.Path()) / "Vorn_Estoque";
    const std::filesystem::path workingFolder = std::filesystem::path(root.Path()) / "Atalho";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(workingFolder);
    const std::wstring exe = (program / "Vorn_Estoque.exe").native();
    ASSERT_TRUE(CopyFileW((OwnFolder() + L"vorn_client_probe.exe").c_str(), exe.c_str(), FALSE));
    test::PlaceUnloadMarker(program / "fbclient.dll");
    test::PlaceUnloadMarker(workingFolder / "fbclient25.dll");

    // When it starts there and looks for the client
    std::wstring line = L"Vorn_Estoque.exe";
    if (!c.startUp)
        line += L" --as-before-start-up";
    const ChildRun run = RunAndWait(exe, line, workingFolder.c_str());
    ASSERT_TRUE(run.started) << run.startError;
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << "the client was not found-but-unusable";

    // Then the one beside the program was loaded (and unloaded), the one in the
    // working folder never
    EXPECT_EQ(test::MarkText(program / "fbclient.dll", ".loaded"), "loaded");
    EXPECT_EQ(test::MarkText(program / "fbclient.dll", ".unloaded"), test::kUnloaded);
    EXPECT_EQ(std::filesystem::exists(test::MarkOf(workingFolder / "fbclient25.dll", ".loaded")),
              c.workingFolderLibrary);
}

INSTANTIATE_TEST_SUITE_P(Table, WorkingFolderTest,
                         ::testing::Values(WorkingFolderCase{"as the program starts", true, false},
                                           // The system's default search, to show that the test
                                           // sees a library loaded from the working folder.
                                           WorkingFolderCase{"without the start up call", false,
                                                             true}),
                         test::CaseName());

} // namespace
} // namespace vorn

#endif // _WIN32
