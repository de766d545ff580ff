// The Firebird layer against the private test server: what each kind of
// branch database and column reads as, how connection settings reach the
// server, the error texts, and when the client library is loaded.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisit.h"
#include "core/text/Errors.h"
#include "database/FirebirdAttachment.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdValue.h"
#include "database/FirebirdVisit.h"
#include "support/CaseName.h"
#include "support/DatabaseErrorOf.h"
#include "support/Fixture.h"
#include "support/Helpers.h"

namespace vorn {
namespace {

using test::ClosedLoopbackPort;
using test::DatabaseErrorOf;
using test::Fixture;
using test::kProductCode;
using test::PrintTo;
using test::TempFolder;

// Visits one branch for `code` as the sweep does; `client` the program's own
// unless given.
VisitResult Visit(const BranchConnectionSettings& settings, std::int32_t code = kProductCode,
                  FirebirdClient& client = DefaultFirebirdClient()) {
    return VisitFirebirdBranch(settings, code, client);
}

// The text of a visit that could not attach; a test failure when it did.
std::string ConnectError(const BranchConnectionSettings& settings,
                         FirebirdClient& client = DefaultFirebirdClient()) {
    const VisitResult result = Visit(settings, kProductCode, client);
    EXPECT_EQ(result.kind, VisitResult::Kind::ConnectionFailed) << result.message;
    return result.message;
}

// The first row of `sql` on a fresh attachment to `database`.
std::vector<FirebirdValue> FirstRow(const std::string& sql, std::string_view database = "b1") {
    FirebirdAttachment attachment(DefaultFirebirdClient(), Fixture().SettingsFor(database));
    std::optional<std::vector<FirebirdValue>> row = attachment.FirstRow(sql, {});
    if (!row) {
        ADD_FAILURE() << "no row from " << sql;
        return {FirebirdValue{}};
    }
    return *row;
}

// --- What each kind of database reads as ---------------------------------

class FixtureDatabaseTest : public ::testing::TestWithParam<test::FixtureProduct> {};

TEST_P(FixtureDatabaseTest, ReadsProduct123AsUtf8WithItsStock) {
    const test::FixtureProduct& expected = GetParam();
    BranchConnectionSettings settings = Fixture().SettingsFor(expected.database);
    if (expected.database == "local") {
        // The embedded engine opens it in this process: no host.
        settings.HostName.clear();
    }

    const VisitResult result = Visit(settings);

    ASSERT_EQ(result.kind, VisitResult::Kind::Row) << result.message;
    EXPECT_EQ(result.row.CODPRODUTO, expected.codigo) << expected.note;
    EXPECT_EQ(result.row.NOMEPRODUTO, expected.nome) << expected.note;
    EXPECT_DOUBLE_EQ(result.row.ESTOQUE, expected.saldo) << expected.note;
}

INSTANTIATE_TEST_SUITE_P(Fixture, FixtureDatabaseTest, ::testing::ValuesIn(test::kProduct123),
                         [](const ::testing::TestParamInfo<test::FixtureProduct>& info) {
                             return std::string(info.param.database);
                         });

TEST(FirebirdVisitTest, ProductCodeSelectsTheRow) {
    const BranchConnectionSettings b1 = Fixture().SettingsFor("b1");
    const VisitResult neighbour = Visit(b1, 124);
    ASSERT_EQ(neighbour.kind, VisitResult::Kind::Row) << neighbour.message;
    EXPECT_EQ(neighbour.row.CODPRODUTO, 124);
    EXPECT_EQ(neighbour.row.NOMEPRODUTO, "Feijão carioca 1 kg");
    EXPECT_DOUBLE_EQ(neighbour.row.ESTOQUE, 15.5);

    const VisitResult product = Visit(b1, kProductCode);
    EXPECT_EQ(product.row.CODPRODUTO, 123);
    EXPECT_DOUBLE_EQ(product.row.ESTOQUE, 1234.567);

    // Product code 0, as a bad command line gives: no row
    const VisitResult none = Visit(b1, 0);
    ASSERT_EQ(none.kind, VisitResult::Kind::Row) << none.message;
    EXPECT_EQ(none.row.CODPRODUTO, 0);
    EXPECT_EQ(none.row.NOMEPRODUTO, "");
    EXPECT_EQ(none.row.ESTOQUE, 0.0);
}

TEST(FirebirdAttachmentTest, ParametersMustMatchTheStatement) {
    FirebirdAttachment attachment(DefaultFirebirdClient(), Fixture().SettingsFor("b1"));
    EXPECT_EQ(DatabaseErrorOf(
                  [&] { (void)attachment.FirstRow("SELECT 1 FROM RDB$DATABASE WHERE 1 = ?", {}); }),
              "The statement has 1 parameters where 0 were expected");
    const auto row = attachment.FirstRow("SELECT CAST(? AS INTEGER) + 1 FROM RDB$DATABASE", {41});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(AsInteger(row->at(0)), 42);
}

struct ConversionCase {
    const char* description;
    std::string expression; // selected AS V from RDB$DATABASE
    std::int32_t asInteger;
    std::string asString;
    double asFloat;
};

// The SQL, which the test's name (its description) leaves out.
void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.expression;
}

class FirebirdConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FirebirdConversionTest, ReadsEveryColumnTypeAsIntegerTextAndFloat) {
    const ConversionCase& c = GetParam();
    const FirebirdValue value = FirstRow("SELECT " + c.expression + " AS V FROM RDB$DATABASE")[0];
    EXPECT_EQ(AsInteger(value), c.asInteger) << c.description;
    EXPECT_EQ(AsString(value), c.asString) << c.description;
    EXPECT_DOUBLE_EQ(AsFloat(value), c.asFloat) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Types, FirebirdConversionTest,
    ::testing::Values(
        ConversionCase{"integer", "CAST(42 AS INTEGER)", 42, "42", 42.0},
        ConversionCase{"smallint negative", "CAST(-7 AS SMALLINT)", -7, "-7", -7.0},
        ConversionCase{"bigint beyond 32 bits clamps", "CAST(5000000000 AS BIGINT)", 2147483647,
                       "5000000000", 5e9},
        ConversionCase{"bigint below 32 bits clamps", "CAST(-5000000000 AS BIGINT)",
                       -2147483647 - 1, "-5000000000", -5e9},
        ConversionCase{"numeric(15,3) rounds half away from zero", "CAST(2.5 AS NUMERIC(15,3))", 3,
                       "2.5", 2.5},
        ConversionCase{"negative numeric rounds half away from zero", "CAST(-2.5 AS NUMERIC(15,3))",
                       -3, "-2.5", -2.5},
        ConversionCase{"numeric(4,1) stored as smallint", "CAST(12.3 AS NUMERIC(4,1))", 12, "12.3",
                       12.3},
        ConversionCase{"decimal(9,2) stored as integer", "CAST(-1234.56 AS DECIMAL(9,2))", -1235,
                       "-1234.56", -1234.56},
        ConversionCase{"numeric(18,0) is an integer", "CAST(77 AS NUMERIC(18,0))", 77, "77", 77.0},
        ConversionCase{"double", "CAST(0.125 AS DOUBLE PRECISION)", 0, "0.125", 0.125},
        ConversionCase{"float", "CAST(1.5 AS FLOAT)", 2, "1.5", 1.5},
        ConversionCase{"huge double clamps", "CAST(1e300 AS DOUBLE PRECISION)", 2147483647,
                       "1e+300", 1e300},
        ConversionCase{"char without the blanks it is padded with", "CAST('ab' AS CHAR(5))", 0,
                       "ab", 0.0},
        ConversionCase{"char keeps its leading blanks", "CAST('  ab' AS CHAR(6))", 0, "  ab", 0.0},
        ConversionCase{"char of blanks only is empty", "CAST(' ' AS CHAR(3))", 0, "", 0.0},
        ConversionCase{"char holding an integer", "CAST('123' AS CHAR(10))", 123, "123", 123.0},
        ConversionCase{"char holding a decimal", "CAST('-12.5' AS CHAR(10))", 0, "-12.5", -12.5},
        ConversionCase{"char of character set NONE", "CAST('123' AS CHAR(10) CHARACTER SET NONE)",
                       123, "123", 123.0},
        ConversionCase{"octets char keeps every byte", "CAST('1 ' AS CHAR(4) CHARACTER SET OCTETS)",
                       0, std::string("1 \0\0", 4), 1.0},
        ConversionCase{"varchar keeps its trailing blanks", "CAST('123 ' AS VARCHAR(10))", 0,
                       "123 ", 123.0},
        ConversionCase{"text holding an integer", "CAST('123' AS VARCHAR(10))", 123, "123", 123.0},
        ConversionCase{"text holding a decimal", "CAST(' 12.5 ' AS VARCHAR(10))", 0, " 12.5 ",
                       12.5},
        ConversionCase{"text holding hexadecimal by the integer rules", "CAST('$FF' AS VARCHAR(5))",
                       255, "$FF", 0.0},
        ConversionCase{"text of no number", "CAST('abc' AS VARCHAR(5))", 0, "abc", 0.0},
        ConversionCase{"empty text", "CAST('' AS VARCHAR(5))", 0, "", 0.0},
        ConversionCase{"Windows-1252 bytes become UTF-8",
                       "CAST(_WIN1252 x'80E99C' AS VARCHAR(5) CHARACTER SET WIN1252)", 0, "€éœ",
                       0.0},
        ConversionCase{"null integer", "CAST(NULL AS INTEGER)", 0, "", 0.0},
        ConversionCase{"null text", "CAST(NULL AS VARCHAR(10))", 0, "", 0.0},
        ConversionCase{"untyped null", "NULL", 0, "", 0.0},
        ConversionCase{"date as its text", "DATE '2024-03-05'", 0, "2024-03-05", 0.0},
        ConversionCase{"boolean as its text", "TRUE", 0, "TRUE", 0.0},
        ConversionCase{"text blob", "CAST('texto longo' AS BLOB SUB_TYPE TEXT)", 0, "texto longo",
                       0.0}),
    test::CaseName());

TEST(FirebirdAttachmentTest, StatementsArePreparedInTheAttachmentsDialect) {
    // Dialect 3: integer division, and double quotes name an identifier
    // (dialect 1 would give 3.5 and read "V" as a string).
    EXPECT_EQ(AsString(FirstRow("SELECT 7 / 2 AS \"V\" FROM RDB$DATABASE")[0]), "3");
}

TEST(FirebirdVisitTest, MissingTableFailsWithSqlCode204) {
    const VisitResult result = Visit(Fixture().SettingsFor("no_table"));
    const std::string& message = result.message;

    EXPECT_EQ(result.kind, VisitResult::Kind::Failed);
    EXPECT_TRUE(message.starts_with("SQL Error: ")) << message;
    EXPECT_NE(message.find("Table unknown"), std::string::npos) << message;
    EXPECT_NE(message.find("ACADPROD"), std::string::npos) << message;
    EXPECT_NE(message.find(". Error Code: -204. "), std::string::npos) << message;
}

TEST(FirebirdAttachmentTest, FailedStatementLeavesTheAttachmentUsable) {
    FirebirdAttachment attachment(DefaultFirebirdClient(), Fixture().SettingsFor("no_table"));
    EXPECT_NE(DatabaseErrorOf([&] {
                  (void)attachment.FirstRow("SELECT NOME FROM ACADPROD WHERE CODIGO = ?", {123});
              }),
              "");
    const auto row = attachment.FirstRow("SELECT NOME FROM PRODUTOS", {});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(AsString(row->at(0)), "Sem tabela de estoque");
}

TEST(FirebirdAttachmentTest, StatementRunsInAReadOnlyTransaction) {
    FirebirdAttachment attachment(DefaultFirebirdClient(), Fixture().SettingsFor("no_table"));
    const std::string message = DatabaseErrorOf([&] {
        (void)attachment.FirstRow("EXECUTE BLOCK RETURNS (V INTEGER) AS BEGIN\n"
                                  "  INSERT INTO PRODUTOS VALUES (999, 'escrita');\n"
                                  "  V = 1; SUSPEND;\n"
                                  "END",
                                  {});
    });

    EXPECT_NE(message.find("read-only transaction"), std::string::npos) << message;
}

TEST(FirebirdAttachmentTest, NothingStaysOpenOnTheServer) {
    // Given an attachment that runs statements several times, failures included
    FirebirdAttachment attachment(DefaultFirebirdClient(), Fixture().SettingsFor("b9"));
    const auto count = [&](const std::string& sql) {
        const auto row = attachment.FirstRow(sql, {});
        return row ? AsInteger(row->at(0)) : -1;
    };
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(count("SELECT CODIGO FROM ACADPROD WHERE CODIGO = 123"), 123);
        EXPECT_NE(
            DatabaseErrorOf([&] { (void)attachment.FirstRow("SELECT PRECO FROM ACADPROD", {}); }),
            "");
    }

    // Then only the monitoring statement and its transaction are there
    EXPECT_EQ(count("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = "
                    "CURRENT_CONNECTION"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = "
                    "CURRENT_CONNECTION"),
              1);

    // And after visits, successful and failing, no attachment of theirs is
    // left: only this one
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Visit(Fixture().SettingsFor("b9")).kind, VisitResult::Kind::Row);
        EXPECT_EQ(Visit(Fixture().SettingsFor("no_table")).kind, VisitResult::Kind::Failed);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0"), 1);
}

// --- Connecting -----------------------------------------------------------

struct ConnectionCase {
    const char* description;
    std::function<BranchConnectionSettings()> settings;
};

class FirebirdConnectTest : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(FirebirdConnectTest, ReachesTheBranchDatabase) {
    const VisitResult result = Visit(GetParam().settings());
    ASSERT_EQ(result.kind, VisitResult::Kind::Row) << result.message;
    EXPECT_EQ(result.row.CODPRODUTO, 123);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FirebirdConnectTest,
    ::testing::Values(ConnectionCase{"host_and_port", [] { return Fixture().SettingsFor("b2"); }},
                      ConnectionCase{"host_127_0_0_1",
                                     [] {
                                         auto s = Fixture().SettingsFor("b2");
                                         s.HostName = "127.0.0.1";
                                         return s;
                                     }},
                      ConnectionCase{"port_0_leaves_the_host_text_alone",
                                     [] {
                                         // host ":" database: the port written into the host
                                         // text is the only one the client sees
                                         auto s = Fixture().SettingsFor("b2");
                                         s.HostName = "localhost/" + std::to_string(Fixture().port);
                                         s.Port = 0;
                                         return s;
                                     }},
                      ConnectionCase{"no_host_database_names_the_server",
                                     [] {
                                         auto s = Fixture().SettingsFor("b2");
                                         s.Database = "localhost/" +
                                                      std::to_string(Fixture().port) + ":" +
                                                      Fixture().DatabasePath("b2");
                                         s.HostName.clear();
                                         s.Port = 9; // unused without a host
                                         return s;
                                     }},
                      ConnectionCase{"no_host_embedded_engine",
                                     [] {
                                         auto s = Fixture().SettingsFor("local");
                                         s.HostName.clear();
                                         return s;
                                     }},
                      ConnectionCase{"blanks_around_user_and_password_not_sent",
                                     [] {
                                         auto s = Fixture().SettingsFor("b2");
                                         s.User = " \t" + s.User + " ";
                                         s.Password = "  " + s.Password + "\r\n";
                                         return s;
                                     }},
                      ConnectionCase{"user_name_case_ignored",
                                     [] {
                                         auto s = Fixture().SettingsFor("b2");
                                         s.User = "vorn_test";
                                         return s;
                                     }}),
    test::CaseName());

TEST(FirebirdConnectTest, PortZeroUsesTheClientsDefaultPort) {
    // Nothing of ours listens on 3050, so reaching the server proves the
    // configured port was not used either.
    BranchConnectionSettings settings = Fixture().SettingsFor("b1");
    settings.Port = 0;
    const std::string message = ConnectError(settings);
    EXPECT_TRUE(message.starts_with("SQL Error: Unable to complete network request to host "
                                    "\"localhost\"."))
        << message;
}

TEST(FirebirdConnectTest, WrongPasswordTellsSqlErrorAndCodeButNotThePassword) {
    BranchConnectionSettings settings = Fixture().SettingsFor("b1");
    settings.Password = "Senha-Errada-Q7";

    const std::string message = ConnectError(settings);

    EXPECT_TRUE(message.starts_with("SQL Error: Your user name and password are not defined. Ask "
                                    "your database administrator to set up a Firebird login."))
        << message;
    EXPECT_NE(message.find(". Error Code: -902. "), std::string::npos) << message;
    EXPECT_EQ(message.find("Senha-Errada-Q7"), std::string::npos) << message;
    EXPECT_EQ(message.find(Fixture().password), std::string::npos) << message;
}

TEST(FirebirdConnectTest, ClosedPortFailsAtOnceWithTheNetworkError) {
    BranchConnectionSettings settings = Fixture().SettingsFor("b1");
    settings.Port = ClosedLoopbackPort();

    const std::string message = ConnectError(settings);

    EXPECT_TRUE(message.starts_with(
        "SQL Error: Unable to complete network request to host \"localhost\". Failed to "
        "establish a connection."))
        << message;
    EXPECT_NE(message.find(". Error Code: -902. "), std::string::npos) << message;
}

TEST(FirebirdConnectTest, MissingDatabaseFileFails) {
    const std::string message = ConnectError(Fixture().SettingsFor("does_not_exist"));
    EXPECT_TRUE(message.starts_with("SQL Error: ")) << message;
    EXPECT_NE(message.find("does_not_exist.fdb"), std::string::npos) << message;
}

TEST(FirebirdConnectTest, NulByteInASettingIsRefusedBeforeAnythingIsLoaded) {
    FirebirdClient client;
    BranchConnectionSettings settings = Fixture().SettingsFor("b1");
    settings.Password = std::string("abc\0def", 7);

    const std::string message = ConnectError(settings, client);

    EXPECT_NE(message.find("Password"), std::string::npos) << message;
    EXPECT_NE(message.find("NUL"), std::string::npos) << message;
    EXPECT_EQ(message.find("abc"), std::string::npos) << message;
    EXPECT_FALSE(client.Loaded());
}

// --- Loading the client library -----------------------------------------

TEST(FirebirdClientTest, LibraryIsLoadedAtTheFirstVisitOnly) {
    FirebirdClient client;
    EXPECT_FALSE(client.Loaded());

    EXPECT_EQ(Visit(Fixture().SettingsFor("b1"), kProductCode, client).kind,
              VisitResult::Kind::Row);
    EXPECT_TRUE(client.Loaded());
    EXPECT_EQ(Visit(Fixture().SettingsFor("b2"), kProductCode, client).kind,
              VisitResult::Kind::Row);
    EXPECT_TRUE(client.Loaded()) << "stays loaded for the next branch";
}

struct LibraryCase {
    const char* description;
    // Library names to inject; "<bogus>" is replaced by the path of a text
    // file named like a library, "<later>" by a path that does not exist.
    std::vector<std::string> names;
    std::string expectedFormat; // "%s" stands for the names joined by ", "
};

class FirebirdLibraryErrorTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(FirebirdLibraryErrorTest, NamesEveryLibraryTried) {
    const LibraryCase& c = GetParam();
    TempFolder folder;
    const std::string bogus = folder.Path() + "/libfbclient.so.2";
    std::ofstream(bogus) << "not a shared object\n";
    const auto [names, expected] =
        test::InjectLibraryNames(c.names, "<bogus>", bogus, c.expectedFormat);

    FirebirdClient client(names);
    EXPECT_EQ(ConnectError(Fixture().SettingsFor("b1"), client), expected) << c.description;
    EXPECT_FALSE(client.Loaded());
}

const std::string kNoneLoadable =
    "None of the dynamic libraries can be found or is not loadable: %s !\n"
    "Install the Firebird client library so that the system can load it.";
const std::string kFoundNotLoadable =
    "Client-Library %s found but could not be loaded. Check compile-target and library "
    "compatibility!";

INSTANTIATE_TEST_SUITE_P(
    Names, FirebirdLibraryErrorTest,
    ::testing::Values(
        LibraryCase{
            "none found", {"libvorn-missing-a.so", "libvorn-missing-b.so.2"}, kNoneLoadable},
        LibraryCase{
            "one missing absolute path", {"/nonexistent/folder/libfbclient.so.2"}, kNoneLoadable},
        LibraryCase{"last exists but is no library",
                    {"libvorn-missing-a.so", "<bogus>"},
                    kFoundNotLoadable},
        LibraryCase{"an earlier bogus file does not decide",
                    {"<bogus>", "libvorn-missing-a.so"},
                    kNoneLoadable},
        LibraryCase{
            "a library without the Firebird entry points", {"libm.so.6"}, kFoundNotLoadable}),
    test::CaseName());

TEST(FirebirdClientTest, FailedLoadIsTriedAgainAtTheNextConnect) {
    TempFolder folder;
    const std::string later = folder.Path() + "/libfbclient.so.2";
    FirebirdClient client({"libvorn-missing-a.so", later});
    EXPECT_TRUE(ConnectError(Fixture().SettingsFor("b1"), client).starts_with("None of"));
    EXPECT_FALSE(client.Loaded());

    // The library appears where the second name points
    std::filesystem::create_symlink(test::SystemFirebirdClient(), later);
    EXPECT_EQ(Visit(Fixture().SettingsFor("b1"), kProductCode, client).kind,
              VisitResult::Kind::Row);
    EXPECT_TRUE(client.Loaded());
}

TEST(FirebirdClientTest, FirstLoadableNameWins) {
    FirebirdClient client({"libvorn-missing-a.so", "libfbclient.so.2", "libvorn-missing-b.so"});
    EXPECT_EQ(Visit(Fixture().SettingsFor("b1"), kProductCode, client).kind,
              VisitResult::Kind::Row);
    EXPECT_TRUE(client.Loaded());
}

TEST(FirebirdClientTest, DefaultNamesAreTheSystemClient) {
    EXPECT_EQ(FirebirdClient::DefaultLibraryNames(),
              (std::vector<std::string>{"libfbclient.so.2", "libfbclient.so"}));
}

} // namespace
} // namespace vorn
