// The executable's folder, the configuration file's path and ConfigurarFilial
// over a configuration already read.
#include "core/config/BranchConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "platform/Platform.h"
#include "support/CaseName.h"

namespace vorn {
namespace {

using test::PrintTo;

using namespace std::string_literals;

// Expected folders that gain a delimiter absent from the input end in the platform's own one, so
// the table holds wherever the tests run.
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

// Both slashes and the colon end a folder, whichever comes last, on every platform. A cut that
// leaves no slash at the end gets kDelimiter appended: "C:Estoque.exe" is cut to "C:" and then
// completed, and a bare name or an empty path gives the delimiter alone.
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
    // The char8_t cast makes the path decode as UTF-8; plain char would be read in the native
    // narrow encoding, which on Windows can garble accented folder names.
    const std::filesystem::path executable(reinterpret_cast<const char8_t*>(path.c_str()));
    ASSERT_TRUE(executable.is_absolute()) << path;
    ASSERT_TRUE(std::filesystem::is_regular_file(executable)) << path;
    // The stem leaves out an extension, so the same name matches with or without ".exe".
    EXPECT_EQ(executable.stem(), "core_tests");
    const std::string folder = PastaExecutavel();
    EXPECT_EQ(path.substr(0, folder.size()), folder);
    // Together with the prefix check above, this shows that the folder keeps its final delimiter:
    // for "/opt/x/core_tests" the search starts after "/opt/x/", while a folder of "/opt/x" would
    // leave a slash to be found.
    EXPECT_EQ(path.find_first_of("\\/", folder.size()), std::string::npos) << path;
}

struct PathCase {
    const char* description;
    std::string folder;
    std::string suffix;
    // Empty when the suffix must be refused, which differs from any path, even an empty one.
    std::optional<std::string> expected;
};

class ConfigFilePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ConfigFilePathTest, BuildsOrRefusesPath) {
    const PathCase& c = GetParam();
    EXPECT_EQ(ConfigFilePath(c.folder, c.suffix), c.expected) << c.description;
}

// A suffix is refused if it could lead out of the folder or cut the name short, and is otherwise
// used as written. Dots without a slash are harmless: ".." followed by ".ini" gives the plain file
// name "FILIAIS-...ini". The NUL case needs the s literal, because a plain literal would end at
// the NUL and test just "a".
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

// A lookup's result as one line, so a case compares it at once.
std::string Describe(const std::optional<ConfiguredBranch>& branch) {
    // This text has no bars while a configured branch has six, so the two results can't be
    // confused.
    if (!branch)
        return "unconfigured";
    const BranchConnectionSettings& s = branch->settings;
    std::ostringstream out;
    // The brackets make blanks around user and password visible in a failed comparison.
    out << branch->nomeLoja << "|" << s.hostName << "|" << s.port << "|" << s.database << "|["
        << s.user << "]|[" << s.password << "]|" << s.clientCodepage;
    return out.str();
}

struct BranchCase {
    const char* description;
    std::string configuration;
    int n;
    std::string expected; // Describe() of the result
};

class ConfigurarFilialTest : public ::testing::TestWithParam<BranchCase> {};

TEST_P(ConfigurarFilialTest, ReadsTheBranchSectionOfTheConfiguration) {
    const BranchCase& c = GetParam();
    EXPECT_EQ(Describe(ConfigurarFilial(c.n, IniFile::Parse(c.configuration))), c.expected);
}

// The quotes carry the outer blanks through parsing, so branch 1 shows which values are trimmed
// afterwards and which are kept. Branches 2 and 3 lack a usable DATABASE in two ways: no key at
// all, and nothing but blanks.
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

// DATABASE alone decides whether a branch is configured; other missing values come out empty,
// except the port, 3099, and the code page, WIN1252. $BEA is 11*256 + 14*16 + 10 = 3050. "30 50"
// falls back to 3099 instead of being read as 30. The two cases for branch 10 guard against
// matching a section by the start of its name.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurarFilialTest,
    ::testing::Values(
        BranchCase{"names, host and database trimmed, user and password as written", kBranches, 1,
                   "Loja Centro|10.0.0.1|3050|/dados/loja1.fdb|[ sysdba ]|[ segredo ]|WIN1252"},
        BranchCase{"no DATABASE", kBranches, 2, "unconfigured"},
        BranchCase{"quoted blanks count as an empty DATABASE", kBranches, 3, "unconfigured"},
        BranchCase{"missing section", kBranches, 10, "unconfigured"},
        BranchCase{"empty configuration", "", 1, "unconfigured"},
        BranchCase{"DATABASE alone gives the defaults", "[VORNBASE2]\nDATABASE=b2.fdb\n", 2,
                   "||3099|b2.fdb|[]|[]|WIN1252"},
        BranchCase{"names in any case, port in hexadecimal",
                   "[vornbase2]\ndatabase=b2.fdb\nserver=srv\nport=$BEA\nnome_loja=Dois\n", 2,
                   "Dois|srv|3050|b2.fdb|[]|[]|WIN1252"},
        BranchCase{"a port that is no number is the default",
                   "[VORNBASE4]\nDATABASE=b4\nPORT=30 50\n", 4, "||3099|b4|[]|[]|WIN1252"},
        BranchCase{"branch 10 is not branch 1's section", "[VORNBASE1]\nDATABASE=b1\n", 10,
                   "unconfigured"},
        BranchCase{"branch 10's own section",
                   "[VORNBASE1]\nDATABASE=b1\n[VORNBASE10]\nDATABASE=b10\n", 10,
                   "||3099|b10|[]|[]|WIN1252"}),
    test::CaseName());

} // namespace
} // namespace vorn
