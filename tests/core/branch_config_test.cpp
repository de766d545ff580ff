// The executable's folder, the configuration file's path and ConfigurarFilial
// over a configuration file that changes between calls.
#include "core/config/BranchConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/text/Errors.h"
#include "platform/Platform.h"
#include "support/CaseName.h"
#include "support/Helpers.h"

namespace vorn {
namespace {

using test::PrintTo;
using test::TempFolder;

using namespace std::string_literals;

const std::string kDelimiter(1, platform::PathDelimiter());

struct FolderCase {
    const char* description;
    std::string executablePath;
    std::string expected;
};

class PastaExecutavelTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PastaExecutavelTest, CutsAfterTheLastDelimiter) {
    EXPECT_EQ(PastaExecutavel(GetParam().executablePath), GetParam().expected)
        << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PastaExecutavelTest,
    ::testing::Values(
        FolderCase{"Windows path", "C:\\Lojas\\Estoque.exe", "C:\\Lojas\\"},
        FolderCase{"POSIX path", "/opt/x/prog", "/opt/x/"},
        FolderCase{"file name alone", "Estoque.exe", kDelimiter},
        FolderCase{"empty path", "", kDelimiter},
        FolderCase{"drive and name", "C:Estoque.exe", "C:" + kDelimiter},
        FolderCase{"drive root", "C:\\Estoque.exe", "C:\\"},
        FolderCase{"network share", "\\\\srv\\lojas\\Estoque.exe", "\\\\srv\\lojas\\"},
        FolderCase{"root folder", "/prog", "/"},
        FolderCase{"mixed delimiters, last wins", "C:/Lojas\\bin/Estoque.exe", "C:/Lojas\\bin/"},
        FolderCase{"colon after the last slash", "/opt/x/a:b", "/opt/x/a:" + kDelimiter}),
    test::CaseName());

TEST(PastaExecutavelTest, IsTheFolderOfTheRunningTestProgram) {
    const std::string path = platform::ExecutablePath();
    const std::filesystem::path executable(reinterpret_cast<const char8_t*>(path.c_str()));
    ASSERT_TRUE(executable.is_absolute()) << path;
    ASSERT_TRUE(std::filesystem::is_regular_file(executable)) << path;
    EXPECT_EQ(executable.stem(), "core_tests");
    const std::string folder = PastaExecutavel();
    EXPECT_EQ(path.substr(0, folder.size()), folder);
    EXPECT_EQ(path.find_first_of("\\/", folder.size()), std::string::npos) << path;
}

struct PathCase {
    const char* description;
    std::string folder;
    std::string suffix;
    std::optional<std::string> expected;
};

class ConfigFilePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ConfigFilePathTest, BuildsOrRefusesPath) {
    const PathCase& c = GetParam();
    EXPECT_EQ(ConfigFilePath(c.folder, c.suffix), c.expected) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFilePathTest,
    ::testing::Values(
        PathCase{"usual suffix", "C:\\Lojas\\", "01", "C:\\Lojas\\FILIAIS-01.ini"},
        PathCase{"empty suffix", "/opt/x/", "", "/opt/x/FILIAIS-.ini"},
        PathCase{"suffix untrimmed, case kept", "/opt/x/", " aB ", "/opt/x/FILIAIS- aB .ini"},
        PathCase{"dots alone stay in the folder", "/opt/x/", "..", "/opt/x/FILIAIS-...ini"},
        PathCase{"parent folder", "/opt/x/", "../x", std::nullopt},
        PathCase{"slash", "/opt/x/", "a/b", std::nullopt},
        PathCase{"backslash", "C:\\Lojas\\", "a\\b", std::nullopt},
        PathCase{"embedded NUL", "/opt/x/", "a\0b"s, std::nullopt}),
    test::CaseName());

// A lookup's result as one line, so a step compares it at once.
std::string Describe(const std::optional<ConfiguredBranch>& branch) {
    if (!branch)
        return "unconfigured";
    const BranchConnectionSettings& s = branch->settings;
    std::ostringstream out;
    out << branch->nomeLoja << "|" << s.HostName << "|" << s.Port << "|" << s.Database << "|["
        << s.User << "]|[" << s.Password << "]|" << s.ClientCodepage;
    return out.str();
}

// A suffix that makes a name too long for any file system names a file that
// cannot exist: every branch is unconfigured, and nothing is reported.
TEST(ConfigurarFilialTest, NameNoFileCanHaveIsAMissingFile) {
    const TempFolder temp;
    const std::optional<std::string> path = ConfigFilePath(temp.Folder(), std::string(300, 'a'));
    ASSERT_TRUE(path.has_value());
    for (int n = 1; n <= 10; ++n) {
        try {
            EXPECT_EQ(ConfigurarFilial(n, path, nullptr), std::nullopt) << n;
        } catch (const FileOpenError& error) {
            ADD_FAILURE() << "branch " << n << ": " << error.what();
        }
    }
}

enum class FileAction { Keep, Write, Remove, MakeFolder };

struct Step {
    const char* description;
    FileAction action;
    std::string contents; // for Write
    bool unsafeSuffix;
    int n;
    bool throws;
    std::string branch; // Describe() of the result
    int processed;      // processMessages calls so far
};

const std::string kBranches = "[VORNBASE1]\n"
                              "DATABASE = \"\t/dados/loja1.fdb \"\n"
                              "NOME_LOJA = \"  Loja Centro  \"\n"
                              "SERVER = \" 10.0.0.1 \"\n"
                              "PORT = 3050\n"
                              "USER = \" sysdba \"\n"
                              "PASSWORD = ' segredo '\n"
                              "[VORNBASE2]\n"
                              "NOME_LOJA=Sem banco\n"
                              "[VORNBASE3]\n"
                              "DATABASE=\"   \"\n"
                              "NOME_LOJA=Brancos\n";
const std::string kBranch1 =
    "Loja Centro|10.0.0.1|3050|/dados/loja1.fdb|[ sysdba ]|[ segredo ]|WIN1252";

// Calls in a row, the file edited between them: each reads the file as it is.
TEST(ConfigurarFilialTest, EachCallReadsTheFileAsItIsNow) {
    const Step steps[] = {
        {"configured branch", FileAction::Write, kBranches, false, 1, false, kBranch1, 1},
        {"no DATABASE", FileAction::Keep, "", false, 2, false, "unconfigured", 1},
        {"quoted blanks count as empty", FileAction::Keep, "", false, 3, false, "unconfigured", 1},
        {"missing section", FileAction::Keep, "", false, 10, false, "unconfigured", 1},
        {"file edited: DATABASE alone gives the defaults", FileAction::Write,
         "[VORNBASE2]\nDATABASE=b2.fdb\n", false, 2, false, "||3099|b2.fdb|[]|[]|WIN1252", 2},
        {"file edited again: same branch, new values", FileAction::Write,
         "[vornbase2]\ndatabase=b2.fdb\nserver=srv\nport=$BEA\nnome_loja=Dois\n", false, 2, false,
         "Dois|srv|3050|b2.fdb|[]|[]|WIN1252", 3},
        {"file removed", FileAction::Remove, "", false, 2, false, "unconfigured", 3},
        {"unsafe suffix reads as missing file", FileAction::Write, kBranches, true, 1, false,
         "unconfigured", 3},
        {"file that cannot be read", FileAction::MakeFolder, "", false, 1, true, "", 3},
        {"readable again", FileAction::Write, kBranches, false, 1, false, kBranch1, 4},
    };

    const TempFolder temp;
    const std::string path = *ConfigFilePath(temp.Folder(), "01");
    int processed = 0;

    for (const Step& step : steps) {
        SCOPED_TRACE(step.description);
        std::error_code ignored;
        switch (step.action) {
        case FileAction::Keep:
            break;
        case FileAction::Write:
            std::filesystem::remove(path, ignored);
            std::ofstream(path, std::ios::binary) << step.contents;
            break;
        case FileAction::Remove:
            std::filesystem::remove(path);
            break;
        case FileAction::MakeFolder:
            std::filesystem::remove(path, ignored);
            std::filesystem::create_directory(path);
            break;
        }
        const std::optional<std::string> configPath =
            step.unsafeSuffix ? ConfigFilePath(temp.Folder(), "../01") : path;

        const auto configure = [&] {
            return ConfigurarFilial(step.n, configPath, [&] { ++processed; });
        };
        if (step.throws) {
            try {
                (void)configure();
                ADD_FAILURE() << "no error";
            } catch (const FileOpenError& error) {
                const std::string prefix = "Unable to open file \"" + path + "\": ";
                EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix);
            }
        } else {
            EXPECT_EQ(Describe(configure()), step.branch);
        }
        EXPECT_EQ(processed, step.processed);
        if (step.action == FileAction::MakeFolder)
            std::filesystem::remove(path);
    }
}

// --- The configuration read once for a sweep ---------------------------------

std::string WriteFile(const TempFolder& folder, const std::string& bytes) {
    const std::string path = *ConfigFilePath(folder.Folder(), "01");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(ReadConfigurationTest, EveryBranchFollowsTheFileAsItWasRead) {
    const TempFolder temp;
    const std::string path = WriteFile(temp, "[VORNBASE2]\nNOME_LOJA=Dois\nDATABASE=b2\n"
                                             "[VORNBASE9]\nDATABASE=b9\nPORT=3050\n");
    int pumps = 0;
    const IniFile configuration = ReadConfiguration(
        path, [&] { ++pumps; }, [] { return false; });
    std::filesystem::remove(path);

    std::string configured;
    for (int n = 1; n <= 10; ++n) {
        if (const auto branch = ConfigurarFilial(n, configuration, [] {}))
            configured += std::to_string(n) + ":" + branch->nomeLoja + ":" +
                          branch->settings.Database + ":" + std::to_string(branch->settings.Port) +
                          " ";
    }
    EXPECT_EQ(configured, "2:Dois:b2:3099 9::b9:3050 ");
    // A missing file, or no path at all, is an empty configuration.
    EXPECT_EQ(ReadConfiguration(path, {}, {}).Find("VORNBASE2", "DATABASE"), std::nullopt);
    EXPECT_EQ(ReadConfiguration(std::nullopt, {}, {}).Find("VORNBASE2", "DATABASE"), std::nullopt);
}

// A large file (50 MB, branch 10 at its end) takes a while to read: messages
// run meanwhile, and a close stops the waiting at once.
TEST(ReadConfigurationTest, RunsMessagesWhileReadingAndStopsWaitingWhenAbandoned) {
    const TempFolder temp;
    std::string text;
    const std::string line = "; " + std::string(97, 'c') + "\n";
    text.reserve(50u * 1024 * 1024 + 64);
    while (text.size() < 50u * 1024 * 1024)
        text += line;
    const std::string path = WriteFile(temp, text + "[VORNBASE10]\nDATABASE=b10\n");
    text.clear();

    int pumps = 0;
    const IniFile whole = ReadConfiguration(
        path, [&] { ++pumps; }, [] { return false; });
    EXPECT_EQ(whole.Find("VORNBASE10", "DATABASE"), "b10");
    EXPECT_GE(pumps, 1) << "no messages ran while the file was read";

    pumps = 0;
    const IniFile abandoned = ReadConfiguration(
        path, [&] { ++pumps; }, [&] { return pumps >= 1; });
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(abandoned.Find("VORNBASE10", "DATABASE"), std::nullopt);
}

TEST(ReadConfigurationTest, FileThatCannotBeReadThrowsWithPathAndReason) {
    const TempFolder temp;
    const std::string path = *ConfigFilePath(temp.Folder(), "01");
    std::filesystem::create_directory(path);
    try {
        (void)ReadConfiguration(
            path, [] {}, [] { return false; });
        ADD_FAILURE() << "no error for " << path;
    } catch (const FileOpenError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to open file \"" + path + "\": " + platform::ReadWholeFile(path).error);
    }
}

} // namespace
} // namespace vorn
