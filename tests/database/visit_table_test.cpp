// The Firebird layer's visit in one table for both systems, against the
// private server: natively in firebird_layer_tests, and under Wine through
// the cross-built fbclient.dll in windows_client_tests, once per Windows user
// locale. What each fixture database reads as, a stock kept as text, and
// every text a visit fails with: the server's and the client's, the
// program's own, and the client library's when none of the names it is given
// will do. Where the systems differ (library names, the embedded engine), the
// difference is a column. The texts reach the boxes of the window as they
// are (tests/ui).
#ifdef _WIN32
#include <winsock2.h> // before windows.h, which support/ClientLibrary.h includes
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisitor.h"
#include "core/text/DisplayFormat.h"
#include "core/text/TextCodec.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdVisit.h"
#include "support/CaseName.h"
#include "support/ClientLibrary.h"
#include "support/Fixture.h"
#include "support/Helpers.h"
#include "support/VisitOnce.h"

namespace vorn::test {
namespace {

// Where GoogleTest looks for it: cases print as their descriptions.
using test::PrintTo;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Settings that reach fixture database `database`, changed by `change`.
std::function<BranchConnectionSettings()>
Changed(std::string_view database, std::function<void(BranchConnectionSettings&)> change = {}) {
    return [database, change] {
        BranchConnectionSettings settings = Fixture().SettingsFor(database);
        if (change)
            change(settings);
        return settings;
    };
}

// --- What each fixture database reads as ------------------------------------

class FixtureDatabaseTest : public ::testing::TestWithParam<FixtureProduct> {};

TEST_P(FixtureDatabaseTest, ReadsProduct123AsUtf8WithItsStock) {
    const FixtureProduct& expected = GetParam();
    BranchConnectionSettings settings = Fixture().SettingsFor(expected.database);
    if (expected.database == "local") {
        // The embedded engine opens it in this process: no host.
        settings.hostName.clear();
    }
    FirebirdVisitor visitor(BrazilianSeparators(), ClientUnderTest());

    const BranchResult result = VisitOnce(visitor, settings);

    ASSERT_EQ(result.kind, BranchResult::Kind::Row) << result.message;
    EXPECT_EQ(result.row.CODPRODUTO, expected.codigo);
    EXPECT_TRUE(NomeMatches(expected, result.row.NOMEPRODUTO)) << result.row.NOMEPRODUTO;
    EXPECT_DOUBLE_EQ(result.row.ESTOQUE, expected.saldo);
}

// Every fixture database; "local" natively only: the Windows client has no
// embedded engine.
std::vector<FixtureProduct> FixtureDatabases() {
    std::vector<FixtureProduct> products;
    for (const FixtureProduct& product : kProduct123) {
        if (!(kWindows && product.database == "local"))
            products.push_back(product);
    }
    return products;
}

INSTANTIATE_TEST_SUITE_P(Fixture, FixtureDatabaseTest, ::testing::ValuesIn(FixtureDatabases()),
                         [](const ::testing::TestParamInfo<FixtureProduct>& info) {
                             return std::string(info.param.database);
                         });

// --- A stock kept as text -----------------------------------------------------

// Read in the user's notation or in C's; a text that is neither is the
// error that ends the sweep, never a stock of 0.
struct TextStockCase {
    std::string description;
    std::int32_t code;
    NumberSeparators separators;
    std::optional<double> saldo;
    std::string_view quoted;
};

class TextStockTest : public ::testing::TestWithParam<TextStockCase> {};

TEST_P(TextStockTest, ReadsTheNumberOrFailsNamingTheText) {
    const TextStockCase& c = GetParam();
    FirebirdVisitor visitor(c.separators, ClientUnderTest());

    const BranchResult result = VisitOnce(visitor, Fixture().SettingsFor("text_stock"), c.code);

    if (c.saldo) {
        ASSERT_EQ(result.kind, BranchResult::Kind::Row) << result.message;
        EXPECT_EQ(result.row.CODPRODUTO, c.code);
        EXPECT_DOUBLE_EQ(result.row.ESTOQUE, *c.saldo);
    } else {
        EXPECT_EQ(result.kind, BranchResult::Kind::Failed);
        EXPECT_EQ(result.message,
                  "The stock SALDO_ATU \"" + std::string(c.quoted) + "\" is not a number");
    }
}

// Each stock of text_stock with a Brazilian user's separators and with C's.
std::vector<TextStockCase> TextStockCases() {
    std::vector<TextStockCase> cases;
    for (const TextStock& stock : kTextStocks) {
        cases.push_back({std::string(stock.description) + ", Brazilian", stock.codigo,
                         BrazilianSeparators(), stock.brazilian, stock.quoted});
        cases.push_back({std::string(stock.description) + ", C", stock.codigo, NumberSeparators{},
                         stock.c, stock.quoted});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Stocks, TextStockTest, ::testing::ValuesIn(TextStockCases()), CaseName());

// --- What a visit fails with --------------------------------------------------

// Library names for a client of a case's own, one list per system.
struct LibraryNames {
    std::vector<std::string> posix;
    std::vector<std::string> windows;
};

struct FailureCase {
    const char* description;
    std::function<BranchConnectionSettings()> settings;
    BranchResult::Kind kind;
    // How the message starts, and texts it holds further on.
    std::string start = {};
    std::vector<std::string> within = {};
    // A client over these names instead of the one under test; "<junk>"
    // stands for a text file named like the system's client library.
    LibraryNames libraries = {};
    // The whole message, from the names the client was given.
    std::string (*whole)(const std::vector<std::string>& names) = nullptr;
};

class VisitFailureTest : public ::testing::TestWithParam<FailureCase> {};

// In UTF-8, one full stop after each sentence, the client's messages found
// (firebird.msg beside the client library), and never a password.
TEST_P(VisitFailureTest, GivesItsTextWithoutThePassword) {
    const FailureCase& c = GetParam();
    const BranchConnectionSettings settings = c.settings();
    std::vector<std::string> names = kWindows ? c.libraries.windows : c.libraries.posix;
    std::optional<TempFolder> junkFolder;
    for (std::string& name : names) {
        if (name != "<junk>")
            continue;
        junkFolder.emplace("vorn-junk-client");
        name = junkFolder->Folder() + (kWindows ? "fbclient.dll" : "libfbclient.so.2");
        std::ofstream(name) << "not a library\n";
    }
    std::optional<FirebirdClient> ownClient;
    if (!names.empty())
        ownClient.emplace(names);
    FirebirdVisitor visitor(BrazilianSeparators(), ownClient ? *ownClient : ClientUnderTest());

    const BranchResult result = VisitOnce(visitor, settings);
    const std::string& message = result.message;

    EXPECT_EQ(result.kind, c.kind) << message;
    if (c.whole) {
        EXPECT_EQ(message, c.whole(names));
    } else {
        EXPECT_TRUE(message.starts_with(c.start)) << message;
    }
    for (const std::string& text : c.within)
        EXPECT_NE(message.find(text), std::string::npos) << text << " not in " << message;
    EXPECT_TRUE(IsValidUtf8(message)) << message;
    EXPECT_EQ(message.find(".."), std::string::npos) << message;
    EXPECT_EQ(message.find("can't format message"), std::string::npos)
        << "the client found no firebird.msg: " << message;
    // Each part of a password that holds a NUL on its own too.
    for (std::size_t begin = 0; begin <= settings.password.size();) {
        const std::size_t end =
            std::min(settings.password.find('\0', begin), settings.password.size());
        if (end > begin) {
            EXPECT_EQ(message.find(settings.password.substr(begin, end - begin)), std::string::npos)
                << message;
        }
        begin = end + 1;
    }
    EXPECT_EQ(message.find(Fixture().password), std::string::npos) << message;
}

const std::string kUnreachable = "SQL Error: Unable to complete network request to host ";

INSTANTIATE_TEST_SUITE_P(
    Texts, VisitFailureTest,
    ::testing::Values(
        // Attaching fails: the connection error box's text.
        FailureCase{.description = "closed port",
                    .settings = Changed("b1", [](auto& s) { s.port = ClosedLoopbackPort(); }),
                    .kind = BranchResult::Kind::ConnectionFailed,
                    .start = kUnreachable +
                             "\"localhost\". Failed to establish a connection. Error Code: -902. "},
        // Unbracketed, "::1/<port>:<path>" reads to the client as a local
        // file name: the network error naming the host shows it was taken
        // for what it is.
        FailureCase{.description = "IPv6 host, closed port",
                    .settings = Changed("b1",
                                        [](auto& s) {
                                            s.hostName = "::1";
                                            s.port = ClosedLoopbackPort();
                                        }),
                    .kind = BranchResult::Kind::ConnectionFailed,
                    .start = kUnreachable + "\"::1\". Failed to establish a connection."},
        FailureCase{.description = "IPv6 host already in brackets, closed port",
                    .settings = Changed("b1",
                                        [](auto& s) {
                                            s.hostName = "[::1]";
                                            s.port = ClosedLoopbackPort();
                                        }),
                    .kind = BranchResult::Kind::ConnectionFailed,
                    .start = kUnreachable + "\"::1\". Failed to establish a connection."},
        FailureCase{.description = "wrong password",
                    .settings = Changed("b1", [](auto& s) { s.password = "Senha-Errada-Q7x!"; }),
                    .kind = BranchResult::Kind::ConnectionFailed,
                    .start = "SQL Error: Your user name and password are not defined. Ask your "
                             "database administrator to set up a Firebird login.",
                    .within = {". Error Code: -902. "}},
        FailureCase{.description = "missing database file",
                    .settings = Changed("does_not_exist"),
                    .kind = BranchResult::Kind::ConnectionFailed,
                    .start = "SQL Error: ",
                    .within = {"does_not_exist.fdb"}},
        // The server writes its texts in the connection's character set.
        FailureCase{.description = "exception of an ON CONNECT trigger",
                    .settings = Changed("blocked"),
                    .kind = BranchResult::Kind::ConnectionFailed,
                    .start = "SQL Error: exception 1 E_LOJA Loja bloqueada: manutenção às 22h ",
                    .within = {". Error Code: -836. "}},
        // Refused before the library is even looked for: this client has
        // none, and says nothing of it.
        FailureCase{
            .description = "NUL byte in a setting",
            .settings = Changed("b1", [](auto& s) { s.password = std::string("abc\0def", 7); }),
            .kind = BranchResult::Kind::ConnectionFailed,
            .start = "The connection setting PASSWORD holds a NUL character and cannot "
                     "be sent to the server.",
            .libraries = {{"libvorn-missing-a.so"}, {"vorn-missing-a.dll"}}},
        // No client library will do: every visit fails at once.
        FailureCase{.description = "no name found",
                    .settings = Changed("b1"),
                    .kind = BranchResult::Kind::ConnectionFailed,
                    .libraries = {{"libvorn-missing-a.so", "libvorn-missing-b.so.2"},
                                  {"vorn-missing-a.dll", "vorn-missing-b.dll"}},
                    .whole = NoneLoadableText},
        FailureCase{.description = "one missing absolute path",
                    .settings = Changed("b1"),
                    .kind = BranchResult::Kind::ConnectionFailed,
                    .libraries = {{"/nonexistent/folder/libfbclient.so.2"},
                                  {"C:\\nonexistent\\folder\\fbclient.dll"}},
                    .whole = NoneLoadableText},
        FailureCase{
            .description = "the last name a file that is no library",
            .settings = Changed("b1"),
            .kind = BranchResult::Kind::ConnectionFailed,
            .libraries = {{"libvorn-missing-a.so", "<junk>"}, {"vorn-missing-a.dll", "<junk>"}},
            .whole = FoundNotLoadableText},
        FailureCase{
            .description = "an earlier file that is no library does not decide",
            .settings = Changed("b1"),
            .kind = BranchResult::Kind::ConnectionFailed,
            .libraries = {{"<junk>", "libvorn-missing-a.so"}, {"<junk>", "vorn-missing-a.dll"}},
            .whole = NoneLoadableText},
        FailureCase{.description = "a library without the Firebird entry points",
                    .settings = Changed("b1"),
                    .kind = BranchResult::Kind::ConnectionFailed,
                    .libraries = {{"libm.so.6"}, {"kernel32.dll"}},
                    .whole = FoundNotLoadableText},
        // Reading the row fails once attached: the error that ends the sweep.
        FailureCase{.description = "no table ACADPROD",
                    .settings = Changed("no_table"),
                    .kind = BranchResult::Kind::Failed,
                    .start = "SQL Error: ",
                    .within = {"Table unknown", "ACADPROD", ". Error Code: -204. "}}),
    CaseName());

} // namespace
} // namespace vorn::test
