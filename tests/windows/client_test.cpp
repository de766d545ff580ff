// The Firebird layer of the Windows build through the cross-built
// fbclient.dll (scripts/windows-toolkit), under Wine, against the private
// Linux Firebird server on loopback: what each fixture database reads as,
// the stock column with the separators of the Windows user locale, and the
// server's error texts. Needs no Qt. VORN_WINDOWS_LOCALE names the locale the
// run was started with (pt_BR or en_US).
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisit.h"
#include "core/text/DisplayFormat.h"
#include "core/text/Errors.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdVisit.h"
#include "support/Fixture.h"
#include "support/Helpers.h"

namespace vorn::test {
namespace {

bool BrazilianRun() {
    const char* locale = std::getenv("VORN_WINDOWS_LOCALE");
    if (!locale || (std::string(locale) != "pt_BR" && std::string(locale) != "en_US"))
        throw std::runtime_error("VORN_WINDOWS_LOCALE must be pt_BR or en_US (the run's locale)");
    return std::string(locale) == "pt_BR";
}

// The cross-built client, in client/ beside this executable with firebird.msg.
FirebirdClient& CrossBuiltClient() {
    static FirebirdClient client([] {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        return std::vector<std::string>{
            (std::filesystem::path(std::wstring(path, length)).parent_path() / "client" /
             "fbclient.dll")
                .string()};
    }());
    return client;
}

struct Read {
    std::int32_t codigo = -1;
    std::string nome = "unread";
    double saldo = -1.0;
};

Read ReadProduct123(const BranchConnectionSettings& settings) {
    const VisitResult result = VisitFirebirdBranch(settings, kProductCode, CrossBuiltClient());
    if (result.kind != VisitResult::Kind::Row) {
        ADD_FAILURE() << "no row: " << result.message;
        return {};
    }
    return {result.row.CODPRODUTO, result.row.NOMEPRODUTO, result.row.ESTOQUE};
}

// Every server database of the fixture (not "local": no embedded engine on
// Windows), read as on Linux.
class ClientDatabaseTest : public ::testing::TestWithParam<FixtureProduct> {};

TEST_P(ClientDatabaseTest, ReadsProduct123AsOnLinux) {
    const FixtureProduct& expected = GetParam();
    const Read read = ReadProduct123(Fixture().SettingsFor(expected.database));
    EXPECT_EQ(read.codigo, expected.codigo) << expected.note;
    EXPECT_EQ(read.nome, expected.nome) << expected.note;
    EXPECT_DOUBLE_EQ(read.saldo, expected.saldo) << expected.note;
}

std::vector<FixtureProduct> ServerDatabases() {
    std::vector<FixtureProduct> products;
    for (const FixtureProduct& product : kProduct123) {
        if (product.database != "local")
            products.push_back(product);
    }
    return products;
}

INSTANTIATE_TEST_SUITE_P(Fixture, ClientDatabaseTest, ::testing::ValuesIn(ServerDatabases()),
                         [](const ::testing::TestParamInfo<FixtureProduct>& info) {
                             return std::string(info.param.database);
                         });

// The stock column as the grid shows it, with the separators Windows gives
// for the run's user locale.
TEST(ClientStockColumn, UsesTheSeparatorsOfTheWindowsUserLocale) {
    const NumberSeparators& separators = RegionalNumberSeparators();
    const Read b8 = ReadProduct123(Fixture().SettingsFor("b8"));
    const Read b7 = ReadProduct123(Fixture().SettingsFor("b7"));
    const Read legacy = ReadProduct123(Fixture().SettingsFor("legacy"));
    if (BrazilianRun()) {
        EXPECT_EQ(FormatEstoque(b8.saldo, separators), "1.234.567,891");
        EXPECT_EQ(FormatEstoque(b7.saldo, separators), "-3,750");
        EXPECT_EQ(FormatEstoque(legacy.saldo, separators), "7,250");
    } else {
        EXPECT_EQ(FormatEstoque(b8.saldo, separators), "1,234,567.891");
        EXPECT_EQ(FormatEstoque(b7.saldo, separators), "-3.750");
        EXPECT_EQ(FormatEstoque(legacy.saldo, separators), "7.250");
    }
}

struct FailureCase {
    const char* description;
    std::function<BranchConnectionSettings()> settings;
    std::string messageStart;
};

class ClientFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClientFailureTest, ConnectFailsWithTheServersMessageAndNoPassword) {
    const FailureCase& c = GetParam();
    const BranchConnectionSettings settings = c.settings();

    const VisitResult result = VisitFirebirdBranch(settings, kProductCode, CrossBuiltClient());
    const std::string& message = result.message;

    EXPECT_EQ(result.kind, VisitResult::Kind::ConnectionFailed);

    std::cout << c.description << ": " << message << "\n";
    EXPECT_TRUE(message.starts_with(c.messageStart)) << message;
    EXPECT_EQ(message.find("can't format message"), std::string::npos)
        << "firebird.msg beside the client was not found: " << message;
    EXPECT_EQ(message.find(settings.Password), std::string::npos) << "the password in " << message;
    EXPECT_EQ(message.find(Fixture().password), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ClientFailureTest,
    ::testing::Values(
        FailureCase{"closed port",
                    [] {
                        auto s = Fixture().SettingsFor("b1");
                        s.Port = ClosedLoopbackPort();
                        return s;
                    },
                    "SQL Error: Unable to complete network request to host \"localhost\". "
                    "Failed to establish a connection."},
        FailureCase{"wrong password",
                    [] {
                        auto s = Fixture().SettingsFor("b1");
                        s.Password = "Senha-Errada-Filial2-Q7x!";
                        return s;
                    },
                    "SQL Error: Your user name and password are not defined. Ask your database "
                    "administrator to set up a Firebird login."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        std::string name = info.param.description;
        for (char& ch : name)
            ch = ch == ' ' ? '_' : ch;
        return name;
    });

TEST(ClientQuery, MissingTableFailsWithSqlCode204) {
    const VisitResult result =
        VisitFirebirdBranch(Fixture().SettingsFor("no_table"), kProductCode, CrossBuiltClient());
    const std::string& message = result.message;

    EXPECT_EQ(result.kind, VisitResult::Kind::Failed);

    std::cout << "missing table: " << message << "\n";
    EXPECT_TRUE(message.starts_with("SQL Error: ")) << message;
    EXPECT_NE(message.find("Table unknown"), std::string::npos) << message;
    EXPECT_NE(message.find("ACADPROD"), std::string::npos) << message;
    EXPECT_NE(message.find(". Error Code: -204. "), std::string::npos) << message;
}

} // namespace
} // namespace vorn::test
