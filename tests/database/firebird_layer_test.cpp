// The Firebird connection and stock query against the private test server:
// what each kind of branch database reads as, how connection settings reach
// the server, the error texts, and when the client library is loaded.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/BranchConnection.h"
#include "core/Errors.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdConnection.h"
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

struct StockRow {
    std::int32_t codigo = -1;
    std::string nome = "unread";
    double saldo = -1.0;
};

// Runs the stock statement as the sweep does and reads the three columns.
StockRow ReadStock(StockQuery& query, std::int32_t code) {
    query.Close();
    query.ClearSql();
    for (const std::string_view line : kStockQueryLines)
        query.AddSqlLine(line);
    query.SetParamInteger("CODIGO", code);
    query.Open();
    return {query.FieldAsInteger("CODIGO"), query.FieldAsString("NOME"),
            query.FieldAsFloat("SALDO_ATU")};
}

// Opens one statement on a fresh connection to b1 and keeps both alive.
struct OpenQuery {
    std::unique_ptr<BranchConnection> connection = CreateFirebirdConnection();
    std::unique_ptr<StockQuery> query;

    explicit OpenQuery(std::string_view sql, std::string_view database = "b1") {
        connection->settings = Fixture().SettingsFor(database);
        connection->Connect();
        query = connection->CreateQuery();
        query->AddSqlLine(sql);
        query->Open();
    }
    ~OpenQuery() {
        query.reset();
        connection->Disconnect();
    }
};

// --- What each kind of database reads as ---------------------------------

class FixtureDatabaseTest : public ::testing::TestWithParam<test::FixtureProduct> {};

TEST_P(FixtureDatabaseTest, ReadsProduct123AsUtf8WithItsStock) {
    const test::FixtureProduct& expected = GetParam();
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor(expected.database);
    if (expected.database == "local") {
        // The embedded engine opens it in this process: no host.
        connection->settings.HostName.clear();
    }
    connection->Connect();
    ASSERT_TRUE(connection->Connected());
    auto query = connection->CreateQuery();

    const StockRow row = ReadStock(*query, kProductCode);

    EXPECT_EQ(row.codigo, expected.codigo) << expected.note;
    EXPECT_EQ(row.nome, expected.nome) << expected.note;
    EXPECT_DOUBLE_EQ(row.saldo, expected.saldo) << expected.note;
    query.reset();
    connection->Disconnect();
    EXPECT_FALSE(connection->Connected());
}

INSTANTIATE_TEST_SUITE_P(Fixture, FixtureDatabaseTest, ::testing::ValuesIn(test::kProduct123),
                         [](const ::testing::TestParamInfo<test::FixtureProduct>& info) {
                             return std::string(info.param.database);
                         });

TEST(FirebirdQueryTest, ParameterSelectsTheRowAndIsBoundAnewEachTime) {
    // Given one connection and one query reused, as the sweep reuses them
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("b1");
    connection->Connect();
    auto query = connection->CreateQuery();

    const StockRow neighbour = ReadStock(*query, 124);
    EXPECT_EQ(neighbour.codigo, 124);
    EXPECT_EQ(neighbour.nome, "Feijão carioca 1 kg");
    EXPECT_DOUBLE_EQ(neighbour.saldo, 15.5);

    const StockRow product = ReadStock(*query, kProductCode);
    EXPECT_EQ(product.codigo, 123);
    EXPECT_DOUBLE_EQ(product.saldo, 1234.567);

    // Product code 0, as a bad command line gives: no row
    const StockRow none = ReadStock(*query, 0);
    EXPECT_EQ(none.codigo, 0);
    EXPECT_EQ(none.nome, "");
    EXPECT_EQ(none.saldo, 0.0);
}

TEST(FirebirdQueryTest, UnboundParameterIsNullAndMatchesNothing) {
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("b1");
    connection->Connect();
    auto query = connection->CreateQuery();
    for (const std::string_view line : kStockQueryLines)
        query->AddSqlLine(line);
    query->Open();
    EXPECT_EQ(query->FieldAsInteger("CODIGO"), 0);
    EXPECT_EQ(query->FieldAsString("NOME"), "");
}

TEST(FirebirdQueryTest, ColumnNamesIgnoreCaseAndUnknownOnesFail) {
    OpenQuery open("SELECT CODIGO, NOME, SALDO_ATU FROM ACADPROD WHERE CODIGO = 123");
    EXPECT_EQ(open.query->FieldAsInteger("codigo"), 123);
    EXPECT_EQ(open.query->FieldAsString("Nome"), "Café torrado e moído – 500 g");
    EXPECT_DOUBLE_EQ(open.query->FieldAsFloat("saldo_atu"), 1234.567);

    const std::string message = DatabaseErrorOf([&] { (void)open.query->FieldAsFloat("PRECO"); });
    EXPECT_EQ(message, "Field PRECO not found");
}

TEST(FirebirdQueryTest, ClosingOrDisconnectingForgetsTheRow) {
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("b1");
    connection->Connect();
    auto query = connection->CreateQuery();
    ASSERT_EQ(ReadStock(*query, kProductCode).codigo, 123);

    query->Close();
    query->Close(); // harmless when closed
    EXPECT_NE(DatabaseErrorOf([&] { (void)query->FieldAsInteger("CODIGO"); }), "");

    ASSERT_EQ(ReadStock(*query, kProductCode).codigo, 123);
    connection->Disconnect();
    EXPECT_NE(DatabaseErrorOf([&] { (void)query->FieldAsInteger("CODIGO"); }), "");
    EXPECT_NE(DatabaseErrorOf([&] { query->Open(); }), "");
}

TEST(FirebirdQueryTest, UnknownParameterNameFails) {
    auto connection = CreateFirebirdConnection();
    auto query = connection->CreateQuery();
    for (const std::string_view line : kStockQueryLines)
        query->AddSqlLine(line);
    EXPECT_EQ(DatabaseErrorOf([&] { query->SetParamInteger("PRODUTO", 1); }),
              "Parameter PRODUTO not found");
    query->SetParamInteger("codigo", 1); // names ignore case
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
    OpenQuery open("SELECT " + c.expression + " AS V FROM RDB$DATABASE");
    EXPECT_EQ(open.query->FieldAsInteger("V"), c.asInteger) << c.description;
    EXPECT_EQ(open.query->FieldAsString("V"), c.asString) << c.description;
    EXPECT_DOUBLE_EQ(open.query->FieldAsFloat("V"), c.asFloat) << c.description;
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

TEST(FirebirdQueryTest, StatementsArePreparedInTheAttachmentsDialect) {
    // Dialect 3: integer division, and double quotes name an identifier
    // (dialect 1 would give 3.5 and read "V" as a string).
    OpenQuery open("SELECT 7 / 2 AS \"V\" FROM RDB$DATABASE");
    EXPECT_EQ(open.query->FieldAsString("V"), "3");
}

TEST(FirebirdQueryTest, MissingTableFailsAtOpenWithSqlCode204) {
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("no_table");
    connection->Connect();
    auto query = connection->CreateQuery();

    const std::string message = DatabaseErrorOf([&] { (void)ReadStock(*query, kProductCode); });

    EXPECT_TRUE(message.starts_with("SQL Error: ")) << message;
    EXPECT_NE(message.find("Table unknown"), std::string::npos) << message;
    EXPECT_NE(message.find("ACADPROD"), std::string::npos) << message;
    EXPECT_NE(message.find(". Error Code: -204. "), std::string::npos) << message;
    // The failed statement leaves the connection usable.
    EXPECT_TRUE(connection->Connected());
    OpenQuery check("SELECT NOME FROM PRODUTOS", "no_table");
    EXPECT_EQ(check.query->FieldAsString("NOME"), "Sem tabela de estoque");
}

TEST(FirebirdQueryTest, QueryRunsInAReadOnlyTransaction) {
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("no_table");
    connection->Connect();
    auto query = connection->CreateQuery();
    query->AddSqlLine("EXECUTE BLOCK RETURNS (V INTEGER) AS BEGIN");
    query->AddSqlLine("  INSERT INTO PRODUTOS VALUES (999, 'escrita');");
    query->AddSqlLine("  V = 1; SUSPEND;");
    query->AddSqlLine("END");

    const std::string message = DatabaseErrorOf([&] { query->Open(); });

    EXPECT_NE(message.find("read-only transaction"), std::string::npos) << message;
}

TEST(FirebirdQueryTest, NothingStaysOpenOnTheServer) {
    // Given a connection that runs the query several times, failures included
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("b9");
    connection->Connect();
    auto query = connection->CreateQuery();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(ReadStock(*query, kProductCode).codigo, 123);
        query->Close();
        query->ClearSql();
        query->AddSqlLine("SELECT PRECO FROM ACADPROD");
        EXPECT_NE(DatabaseErrorOf([&] { query->Open(); }), "");
    }

    // Then only the monitoring statement and its transaction are there
    const auto count = [&](const std::string& table) {
        query->Close();
        query->ClearSql();
        query->AddSqlLine("SELECT COUNT(*) AS N FROM " + table +
                          " WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        query->Open();
        return query->FieldAsInteger("N");
    };
    EXPECT_EQ(count("MON$TRANSACTIONS"), 1);
    EXPECT_EQ(count("MON$STATEMENTS"), 1);

    // And after disconnecting, no attachment of ours is left but the observer
    for (int i = 0; i < 3; ++i) {
        connection->Disconnect();
        connection->Connect();
    }
    query->Close();
    query->ClearSql();
    query->AddSqlLine("SELECT COUNT(*) AS N FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0");
    query->Open();
    EXPECT_EQ(query->FieldAsInteger("N"), 1);
}

// --- Connecting -----------------------------------------------------------

struct ConnectionCase {
    const char* description;
    std::function<BranchConnectionSettings()> settings;
};

class FirebirdConnectTest : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(FirebirdConnectTest, ReachesTheBranchDatabase) {
    auto connection = CreateFirebirdConnection();
    connection->settings = GetParam().settings();
    connection->Connect();
    ASSERT_TRUE(connection->Connected());
    auto query = connection->CreateQuery();
    EXPECT_EQ(ReadStock(*query, kProductCode).codigo, 123);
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
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("b1");
    connection->settings.Port = 0;
    const std::string message = DatabaseErrorOf([&] { connection->Connect(); });
    EXPECT_TRUE(message.starts_with("SQL Error: Unable to complete network request to host "
                                    "\"localhost\"."))
        << message;
    EXPECT_FALSE(connection->Connected());
}

TEST(FirebirdConnectTest, WrongPasswordTellsSqlErrorAndCodeButNotThePassword) {
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("b1");
    connection->settings.Password = "Senha-Errada-Q7";

    const std::string message = DatabaseErrorOf([&] { connection->Connect(); });

    EXPECT_TRUE(message.starts_with("SQL Error: Your user name and password are not defined. Ask "
                                    "your database administrator to set up a Firebird login."))
        << message;
    EXPECT_NE(message.find(". Error Code: -902. "), std::string::npos) << message;
    EXPECT_EQ(message.find("Senha-Errada-Q7"), std::string::npos) << message;
    EXPECT_EQ(message.find(Fixture().password), std::string::npos) << message;
    EXPECT_FALSE(connection->Connected());
}

TEST(FirebirdConnectTest, ClosedPortFailsAtOnceWithTheNetworkError) {
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("b1");
    connection->settings.Port = ClosedLoopbackPort();

    const std::string message = DatabaseErrorOf([&] { connection->Connect(); });

    EXPECT_TRUE(message.starts_with(
        "SQL Error: Unable to complete network request to host \"localhost\". Failed to "
        "establish a connection."))
        << message;
    EXPECT_NE(message.find(". Error Code: -902. "), std::string::npos) << message;
    EXPECT_FALSE(connection->Connected());
}

TEST(FirebirdConnectTest, MissingDatabaseFileFails) {
    auto connection = CreateFirebirdConnection();
    connection->settings = Fixture().SettingsFor("does_not_exist");
    const std::string message = DatabaseErrorOf([&] { connection->Connect(); });
    EXPECT_TRUE(message.starts_with("SQL Error: ")) << message;
    EXPECT_NE(message.find("does_not_exist.fdb"), std::string::npos) << message;
    EXPECT_FALSE(connection->Connected());
}

TEST(FirebirdConnectTest, NulByteInASettingIsRefusedBeforeAnythingIsLoaded) {
    FirebirdClient client;
    auto connection = CreateFirebirdConnection(client);
    connection->settings = Fixture().SettingsFor("b1");
    connection->settings.Password = std::string("abc\0def", 7);

    const std::string message = DatabaseErrorOf([&] { connection->Connect(); });

    EXPECT_NE(message.find("Password"), std::string::npos) << message;
    EXPECT_NE(message.find("NUL"), std::string::npos) << message;
    EXPECT_EQ(message.find("abc"), std::string::npos) << message;
    EXPECT_FALSE(client.Loaded());
    EXPECT_FALSE(connection->Connected());
}

TEST(FirebirdConnectTest, DisconnectIsHarmlessWhenNotConnectedAndReconnectWorks) {
    auto connection = CreateFirebirdConnection();
    connection->Disconnect(); // never connected
    EXPECT_FALSE(connection->Connected());

    connection->settings = Fixture().SettingsFor("b1");
    connection->Connect();
    connection->Connect(); // already connected: nothing happens
    EXPECT_TRUE(connection->Connected());
    connection->Disconnect();
    connection->Disconnect();
    EXPECT_FALSE(connection->Connected());

    // The next branch over the same objects, as the sweep goes on
    auto query = connection->CreateQuery();
    connection->settings = Fixture().SettingsFor("b7");
    connection->Connect();
    EXPECT_EQ(ReadStock(*query, kProductCode).nome, "Fósforo longo – caixa");
    connection->Disconnect();
    connection->settings = Fixture().SettingsFor("b8");
    connection->Connect();
    EXPECT_DOUBLE_EQ(ReadStock(*query, kProductCode).saldo, 1234567.891);
}

TEST(FirebirdConnectTest, QueryWithoutConnectionFailsAtOpen) {
    auto connection = CreateFirebirdConnection();
    auto query = connection->CreateQuery();
    query->AddSqlLine("SELECT 1 AS V FROM RDB$DATABASE");
    EXPECT_NE(DatabaseErrorOf([&] { query->Open(); }), "");
}

// --- Loading the client library -----------------------------------------

TEST(FirebirdClientTest, LibraryIsLoadedAtTheFirstConnectOnly) {
    FirebirdClient client;
    EXPECT_FALSE(client.Loaded());
    auto connection = CreateFirebirdConnection(client);
    auto query = connection->CreateQuery();
    connection->settings = Fixture().SettingsFor("b1");
    connection->Disconnect();
    EXPECT_FALSE(client.Loaded()) << "loaded before any connection attempt";

    connection->Connect();
    EXPECT_TRUE(client.Loaded());
    connection->Disconnect();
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
    auto connection = CreateFirebirdConnection(client);
    connection->settings = Fixture().SettingsFor("b1");

    EXPECT_EQ(DatabaseErrorOf([&] { connection->Connect(); }), expected) << c.description;
    EXPECT_FALSE(client.Loaded());
    EXPECT_FALSE(connection->Connected());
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
    auto connection = CreateFirebirdConnection(client);
    connection->settings = Fixture().SettingsFor("b1");
    EXPECT_TRUE(DatabaseErrorOf([&] { connection->Connect(); }).starts_with("None of"));
    EXPECT_FALSE(client.Loaded());

    // The library appears where the second name points
    std::filesystem::create_symlink(test::SystemFirebirdClient(), later);
    connection->Connect();
    EXPECT_TRUE(client.Loaded());
    EXPECT_TRUE(connection->Connected());
}

TEST(FirebirdClientTest, FirstLoadableNameWins) {
    FirebirdClient client({"libvorn-missing-a.so", "libfbclient.so.2", "libvorn-missing-b.so"});
    auto connection = CreateFirebirdConnection(client);
    connection->settings = Fixture().SettingsFor("b1");
    connection->Connect();
    EXPECT_TRUE(client.Loaded());
}

TEST(FirebirdClientTest, DefaultNamesAreTheSystemClient) {
    EXPECT_EQ(FirebirdClient::DefaultLibraryNames(),
              (std::vector<std::string>{"libfbclient.so.2", "libfbclient.so"}));
}

} // namespace
} // namespace vorn
