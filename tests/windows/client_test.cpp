// The Firebird layer of the Windows build through the cross-built
// fbclient.dll (scripts/windows-toolkit), under Wine, against the private
// Linux Firebird server on loopback, through the visit the program makes:
// what each fixture database reads as, a stock typed as text and the stock
// column with the separators of the Windows user locale, the server's error
// texts, and the visit's bound from the client's own configuration. Needs no
// Qt. VORN_WINDOWS_LOCALE names the locale the run was started with (pt_BR or
// en_US).
#include <winsock2.h> // before windows.h, which it includes

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisitor.h"
#include "core/text/DisplayFormat.h"
#include "core/text/Errors.h"
#include "core/text/TextCodec.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdVisit.h"
#include "support/CaseName.h"
#include "support/Fixture.h"
#include "support/Helpers.h"
#include "support/VisitOnce.h"

namespace vorn::test {
namespace {

bool BrazilianRun() {
    const char* locale = std::getenv("VORN_WINDOWS_LOCALE");
    if (!locale || (std::string(locale) != "pt_BR" && std::string(locale) != "en_US"))
        throw std::runtime_error("VORN_WINDOWS_LOCALE must be pt_BR or en_US (the run's locale)");
    return std::string(locale) == "pt_BR";
}

// The cross-built client, in client/ beside this executable with firebird.msg
// and a firebird.conf that sets its ConnectionTimeout to kClientTimeout.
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
constexpr std::chrono::seconds kClientTimeout{45};

// The program's visitor over it, with the regional separators Windows gives
// for the run's user locale.
FirebirdVisitor& Visitor() {
    static FirebirdVisitor visitor(RegionalNumberSeparators(), CrossBuiltClient());
    return visitor;
}

// Every server database of the fixture (not "local": no embedded engine on
// Windows), read as on Linux.
class ClientDatabaseTest : public ::testing::TestWithParam<FixtureProduct> {};

TEST_P(ClientDatabaseTest, ReadsProduct123AsOnLinux) {
    const FixtureProduct& expected = GetParam();
    const BranchResult result = VisitOnce(Visitor(), Fixture().SettingsFor(expected.database));
    ASSERT_EQ(result.kind, BranchResult::Kind::Row) << result.message;
    EXPECT_EQ(result.row.CODPRODUTO, expected.codigo);
    EXPECT_TRUE(NomeMatches(expected, result.row.NOMEPRODUTO)) << result.row.NOMEPRODUTO;
    EXPECT_DOUBLE_EQ(result.row.ESTOQUE, expected.saldo);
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

// A stock typed as text reads in the notation of the Windows user locale or
// in C's; any other text is the error that ends the sweep.
class ClientTextStockTest : public ::testing::TestWithParam<TextStock> {};

TEST_P(ClientTextStockTest, ReadsInTheUsersNotationOrCs) {
    const TextStock& stock = GetParam();
    const std::optional<double> expected = BrazilianRun() ? stock.brazilian : stock.c;

    const BranchResult result =
        VisitOnce(Visitor(), Fixture().SettingsFor("text_stock"), stock.codigo);

    if (expected) {
        ASSERT_EQ(result.kind, BranchResult::Kind::Row) << result.message;
        EXPECT_DOUBLE_EQ(result.row.ESTOQUE, *expected);
    } else {
        EXPECT_EQ(result.kind, BranchResult::Kind::Failed);
        EXPECT_EQ(result.message,
                  "The stock SALDO_ATU \"" + std::string(stock.quoted) + "\" is not a number");
    }
}

INSTANTIATE_TEST_SUITE_P(Stocks, ClientTextStockTest, ::testing::ValuesIn(kTextStocks), CaseName());

// The stock column as the grid shows it, with the separators Windows gives
// for the run's user locale.
TEST(ClientStockColumn, UsesTheSeparatorsOfTheWindowsUserLocale) {
    const NumberSeparators& separators = RegionalNumberSeparators();
    const auto stock = [](std::string_view database) {
        return VisitOnce(Visitor(), Fixture().SettingsFor(database)).row.ESTOQUE;
    };
    if (BrazilianRun()) {
        EXPECT_EQ(FormatEstoque(stock("b8"), separators), "1.234.567,891");
        EXPECT_EQ(FormatEstoque(stock("b7"), separators), "-3,750");
        EXPECT_EQ(FormatEstoque(stock("legacy"), separators), "7,250");
    } else {
        EXPECT_EQ(FormatEstoque(stock("b8"), separators), "1,234,567.891");
        EXPECT_EQ(FormatEstoque(stock("b7"), separators), "-3.750");
        EXPECT_EQ(FormatEstoque(stock("legacy"), separators), "7.250");
    }
}

// A visit gets as long as the client's own ConnectionTimeout, from the
// firebird.conf beside the client library, to reach its server before its
// branch is reported as not answering.
TEST(ClientBound, IsTheConnectionTimeoutOfTheClientsConfiguration) {
    EXPECT_EQ(Visitor().Bounds().reach, kClientTimeout);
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

    const BranchResult result = VisitOnce(Visitor(), settings);
    const std::string& message = result.message;

    EXPECT_EQ(result.kind, BranchResult::Kind::ConnectionFailed);

    std::cout << c.description << ": " << message << "\n";
    EXPECT_TRUE(message.starts_with(c.messageStart)) << message;
    EXPECT_TRUE(IsValidUtf8(message)) << message;
    EXPECT_EQ(message.find(".."), std::string::npos) << message;
    EXPECT_EQ(message.find("can't format message"), std::string::npos)
        << "firebird.msg beside the client was not found: " << message;
    EXPECT_EQ(message.find(settings.password), std::string::npos) << "the password in " << message;
    EXPECT_EQ(message.find(Fixture().password), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ClientFailureTest,
    ::testing::Values(
        FailureCase{"closed port",
                    [] {
                        auto s = Fixture().SettingsFor("b1");
                        s.port = ClosedLoopbackPort();
                        return s;
                    },
                    "SQL Error: Unable to complete network request to host \"localhost\". "
                    "Failed to establish a connection. Error Code: -902. "},
        FailureCase{"wrong password",
                    [] {
                        auto s = Fixture().SettingsFor("b1");
                        s.password = "Senha-Errada-Filial2-Q7x!";
                        return s;
                    },
                    "SQL Error: Your user name and password are not defined. Ask your database "
                    "administrator to set up a Firebird login."},
        FailureCase{"exception of an ON CONNECT trigger",
                    [] { return Fixture().SettingsFor("blocked"); },
                    "SQL Error: exception 1 E_LOJA Loja bloqueada: manutenção às 22h "}),
    CaseName());

TEST(ClientQuery, MissingTableFailsWithSqlCode204) {
    const BranchResult result = VisitOnce(Visitor(), Fixture().SettingsFor("no_table"));
    const std::string& message = result.message;

    EXPECT_EQ(result.kind, BranchResult::Kind::Failed);

    std::cout << "missing table: " << message << "\n";
    EXPECT_TRUE(message.starts_with("SQL Error: ")) << message;
    EXPECT_NE(message.find("Table unknown"), std::string::npos) << message;
    EXPECT_NE(message.find("ACADPROD"), std::string::npos) << message;
    EXPECT_NE(message.find(". Error Code: -204. "), std::string::npos) << message;
}

} // namespace
} // namespace vorn::test
