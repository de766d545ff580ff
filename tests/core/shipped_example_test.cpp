// The text files the Windows zip ships beside the executable (resources/):
// the example configuration read by the program's own reader gives the two
// branches its comments describe, and both files open right in Notepad.
#include "core/config/BranchConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/config/BranchConnection.h"
#include "core/config/IniFile.h"
#include "core/text/TextCodec.h"
#include "support/CaseName.h"

namespace vorn {
namespace {

using test::PrintTo;

const std::string kResources = VORN_SOURCE_DIR "/resources/";

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The example as the program started with -exemplo beside it reads it: its
// name is the one the program makes of that suffix.
const IniFile& Example() {
    static const IniFile example = [] {
        const std::optional<std::string> path = ConfigFilePath(kResources, "exemplo");
        if (!path || !std::filesystem::is_regular_file(*path))
            throw std::runtime_error("no example configuration at " + path.value_or("?"));
        return IniFile::Load(*path);
    }();
    return example;
}

// Branch n of the example as one line: everything the sweep takes from it,
// and where it attaches.
std::string Branch(int n) {
    const std::optional<ConfiguredBranch> branch = ConfigurarFilial(n, Example());
    if (!branch)
        return "unconfigured";
    const BranchConnectionSettings& s = branch->settings;
    std::ostringstream out;
    out << branch->nomeLoja << "|" << s.hostName << "|" << s.port << "|" << s.database << "|"
        << s.user << "|" << s.password << "|" << s.clientCodepage << "|" << ConnectionString(s);
    return out.str();
}

struct BranchCase {
    const char* description;
    int n;
    std::string expected; // Branch(n)
};

class ShippedExampleTest : public ::testing::TestWithParam<BranchCase> {};

TEST_P(ShippedExampleTest, ReadsAsItsCommentsDescribe) {
    EXPECT_EQ(Branch(GetParam().n), GetParam().expected) << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShippedExampleTest,
    ::testing::Values(
        BranchCase{"Windows server on Firebird's usual port", 1,
                   "Loja Centro|192.0.2.10|3050|C:\\Vorn\\Dados\\LOJA1.FDB|CONSULTA|"
                   "senha-de-exemplo|WIN1252|192.0.2.10/3050:C:\\Vorn\\Dados\\LOJA1.FDB"},
        BranchCase{"Linux server on 3099, the port a missing PORT gives, accented name", 2,
                   "Filial S\xC3\xA3o Jos\xC3\xA9|192.0.2.20|3099|/srv/firebird/loja2.fdb|CONSULTA|"
                   "senha-de-exemplo|WIN1252|192.0.2.20/3099:/srv/firebird/loja2.fdb"}),
    test::CaseName());

TEST(ShippedExampleBranchesTest, AreTheTwoAlone) {
    for (int n = 3; n <= 10; ++n)
        EXPECT_EQ(Branch(n), "unconfigured") << "branch " << n;
}

struct TextFileCase {
    const char* description;
    const char* file;
};

class ShippedTextFileTest : public ::testing::TestWithParam<TextFileCase> {};

// UTF-8 with its mark and CR LF line ends: Notepad on every Windows the
// program runs on shows the accents and the lines as written, and keeps both
// when the file is saved again.
TEST_P(ShippedTextFileTest, IsUtf8WithMarkAndCrLfLines) {
    const std::string bytes = ReadBytes(kResources + GetParam().file);
    ASSERT_GT(bytes.size(), 3u) << GetParam().file;
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_TRUE(IsValidUtf8(bytes));
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR alone at byte " << i;
        } else if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF alone at byte " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShippedTextFileTest,
                         ::testing::Values(TextFileCase{"example configuration",
                                                        "FILIAIS-exemplo.ini"},
                                           TextFileCase{"read-me", "LEIA-ME.txt"}),
                         test::CaseName());

} // namespace
} // namespace vorn
