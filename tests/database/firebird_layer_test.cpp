// The Firebird layer against the private test server, natively only: rows
// other than product 123's, how each type of column reads, how the connection
// settings reach the server, a failed load of the client library tried again,
// and when the visit hands its row over and ends. What each fixture database
// reads as and every text a visit fails with are the table both systems run
// (visit_table_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisitor.h"
#include "database/FirebirdAttachment.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdValue.h"
#include "database/FirebirdVisit.h"
#include "support/CaseName.h"
#include "support/DatabaseErrorOf.h"
#include "support/Fixture.h"
#include "support/Helpers.h"
#include "support/LoopbackRelay.h"
#include "support/VisitOnce.h"

namespace vorn {
namespace {

using test::BrazilianSeparators;
using test::DatabaseErrorOf;
using test::Fixture;
using test::kProductCode;
using test::PrintTo;
using test::TempFolder;
using test::VisitOnce;

// The program's visitor, for a Brazilian user.
FirebirdVisitor& Visitor() {
    static FirebirdVisitor visitor(BrazilianSeparators());
    return visitor;
}

BranchResult Visit(const BranchConnectionSettings& settings, std::int32_t code = kProductCode) {
    return VisitOnce(Visitor(), settings, code);
}

// The first row of `sql` read on an attachment of its own to `database`, as
// the visit reads its statement's.
std::vector<FirebirdValue> FirstRow(const std::string& sql, std::string_view database = "b1") {
    FirebirdAttachment attachment(DefaultFirebirdClient(), Fixture().SettingsFor(database));
    std::optional<std::vector<FirebirdValue>> row = attachment.ReadFirstRow(sql, {});
    attachment.CommitAndDetach();
    if (!row) {
        ADD_FAILURE() << "no row from " << sql;
        return {FirebirdValue{}};
    }
    return *row;
}

// Attachments to `database` other than the one that asks, by any program.
int OtherAttachments(std::string_view database) {
    return AsInteger(FirstRow("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                              "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION",
                              database)[0]);
}

// --- What each kind of row and column reads as -----------------------------

// Rows other than product 123's, picked by the product code.
struct ProductCase {
    const char* description;
    std::string_view database;
    std::int32_t code;
    std::int32_t codigo;
    std::string nome;
    double saldo;
    bool nomeIsItsStart = false; // and the name is read only in part
};

class ProductCodeTest : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ProductCodeTest, ReadsTheProductsRow) {
    const ProductCase& c = GetParam();

    const BranchResult result = Visit(Fixture().SettingsFor(c.database), c.code);

    ASSERT_EQ(result.kind, BranchResult::Kind::Row) << result.message;
    EXPECT_EQ(result.row.CODPRODUTO, c.codigo);
    EXPECT_DOUBLE_EQ(result.row.ESTOQUE, c.saldo);
    if (c.nomeIsItsStart) {
        EXPECT_TRUE(result.row.NOMEPRODUTO.starts_with(c.nome)) << result.row.NOMEPRODUTO;
        EXPECT_LT(result.row.NOMEPRODUTO.size(), test::kBlobNameBytes) << "the whole blob was read";
    } else {
        EXPECT_EQ(result.row.NOMEPRODUTO, c.nome);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProductCodeTest,
    ::testing::Values(ProductCase{"a neighbour", "b1", 124, 124, "Feijão carioca 1 kg", 15.5},
                      // As a bad command line gives it
                      ProductCase{"code 0, no row", "b1", 0, 0, "", 0.0},
                      // Longer than any text can be: read as one, it fails the whole
                      // fetch ("string right truncation").
                      ProductCase{"long text blob, read as far as it is shown", "blob_name", 123,
                                  123, std::string(test::kBlobNameStart), 6.5, true},
                      ProductCase{"short text blob", "blob_name", 125, 125, "Blob curto – 1 €",
                                  1.0},
                      ProductCase{"empty text blob", "blob_name", 126, 126, "", 2.0},
                      ProductCase{"null blob", "blob_name", 127, 127, "", 3.0}),
    test::CaseName());

// How each type of column reads, by the rules the visit applies to CODIGO
// (AsInteger), NOME (AsString) and SALDO_ATU (AsFloat, C notation here).
struct ConversionCase {
    const char* description;
    std::string expression; // selected AS V from RDB$DATABASE
    std::int32_t asInteger;
    std::string asString;
    std::optional<double> asFloat; // nothing: no number, a DatabaseError
};

// The SQL, which the test's name (its description) leaves out.
void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.expression;
}

class FirebirdConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FirebirdConversionTest, ReadsEveryColumnTypeAsIntegerTextAndFloat) {
    const ConversionCase& c = GetParam();
    const FirebirdValue value = FirstRow("SELECT " + c.expression + " AS V FROM RDB$DATABASE")[0];
    EXPECT_EQ(AsInteger(value), c.asInteger);
    EXPECT_EQ(AsString(value), c.asString);
    if (c.asFloat) {
        EXPECT_DOUBLE_EQ(AsFloat(value, NumberSeparators{}), *c.asFloat);
    } else {
        EXPECT_TRUE(DatabaseErrorOf([&] {
                        (void)AsFloat(value, NumberSeparators{});
                    }).ends_with(" is not a number"));
    }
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
        // Dialect 3, the attachment's: integer division (dialect 1: 3.5).
        ConversionCase{"integer division of dialect 3", "7 / 2", 3, "3", 3.0},
        ConversionCase{"char without the blanks it is padded with", "CAST('ab' AS CHAR(5))", 0,
                       "ab", std::nullopt},
        ConversionCase{"char keeps its leading blanks", "CAST('  ab' AS CHAR(6))", 0, "  ab",
                       std::nullopt},
        ConversionCase{"char of blanks only is empty", "CAST(' ' AS CHAR(3))", 0, "", std::nullopt},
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
                       255, "$FF", std::nullopt},
        ConversionCase{"text of no number", "CAST('abc' AS VARCHAR(5))", 0, "abc", std::nullopt},
        ConversionCase{"empty text", "CAST('' AS VARCHAR(5))", 0, "", std::nullopt},
        ConversionCase{"Windows-1252 bytes become UTF-8",
                       "CAST(_WIN1252 x'80E99C' AS VARCHAR(5) CHARACTER SET WIN1252)", 0, "€éœ",
                       std::nullopt},
        ConversionCase{"null integer", "CAST(NULL AS INTEGER)", 0, "", 0.0},
        ConversionCase{"null text", "CAST(NULL AS VARCHAR(10))", 0, "", 0.0},
        ConversionCase{"untyped null", "NULL", 0, "", 0.0},
        ConversionCase{"date as its text", "DATE '2024-03-05'", 0, "2024-03-05", std::nullopt},
        ConversionCase{"boolean as its text", "TRUE", 0, "TRUE", std::nullopt},
        ConversionCase{"text blob", "CAST('texto longo' AS BLOB SUB_TYPE TEXT)", 0, "texto longo",
                       std::nullopt},
        ConversionCase{"text blob holding a decimal", "CAST('12.5' AS BLOB SUB_TYPE TEXT)", 0,
                       "12.5", 12.5},
        // The server turns a text blob into the connection's character set
        // as it does a text.
        ConversionCase{"UTF-8 text blob in Windows-1252",
                       "CAST(_UTF8 'ação €' AS BLOB SUB_TYPE TEXT CHARACTER SET UTF8)", 0, "ação €",
                       std::nullopt},
        ConversionCase{"binary blob as its bytes", "CAST('ab' AS BLOB SUB_TYPE BINARY)", 0, "ab",
                       std::nullopt},
        ConversionCase{"empty blob", "CAST('' AS BLOB SUB_TYPE TEXT)", 0, "", std::nullopt},
        ConversionCase{"null blob", "CAST(NULL AS BLOB SUB_TYPE TEXT)", 0, "", 0.0}),
    test::CaseName());

TEST(FirebirdVisitTest, StatementRunsInAReadOnlyTransaction) {
    FirebirdAttachment attachment(DefaultFirebirdClient(), Fixture().SettingsFor("no_table"));
    const std::string message = DatabaseErrorOf([&] {
        (void)attachment.ReadFirstRow("EXECUTE BLOCK RETURNS (V INTEGER) AS BEGIN\n"
                                      "  INSERT INTO PRODUTOS VALUES (999, 'escrita');\n"
                                      "  V = 1; SUSPEND;\n"
                                      "END",
                                      {});
    });

    EXPECT_NE(message.find("read-only transaction"), std::string::npos) << message;
}

// --- When the visit hands its row over and ends ----------------------------

// Every visit ends its attachment (and with it its transaction and
// statement), whether it read a row, a blob, or failed after attaching.
TEST(FirebirdVisitTest, NothingStaysOpenOnTheServerAfterVisits) {
    const struct {
        std::string_view database;
        std::int32_t code;
        BranchResult::Kind kind;
    } visits[] = {{"b9", kProductCode, BranchResult::Kind::Row},
                  {"blob_name", kProductCode, BranchResult::Kind::Row},
                  {"no_table", kProductCode, BranchResult::Kind::Failed},
                  {"text_stock", 127, BranchResult::Kind::Failed}};
    for (const auto& visit : visits) {
        SCOPED_TRACE(std::string(visit.database));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Visit(Fixture().SettingsFor(visit.database), visit.code).kind, visit.kind);
        EXPECT_EQ(OtherAttachments(visit.database), 0);
    }
}

// The row is handed over while the visit's attachment is still open: a
// branch's row never waits for the server to confirm its end. A commit or
// detach that fails after that is no error of the sweep: the row stands.
TEST(FirebirdVisitTest, HandsTheRowOverBeforeEndingAndAFailedEndIsNotReported) {
    test::LoopbackRelay relay(Fixture().port);
    BranchConnectionSettings settings = Fixture().SettingsFor("b10");
    settings.hostName = "127.0.0.1";
    settings.port = relay.Port();
    // At its delivery, the attachment still open is counted and the
    // connection cut: the commit and the detach that follow fail.
    struct CuttingReport final : VisitReport<BranchResult> {
        explicit CuttingReport(test::LoopbackRelay& relay) : relay(relay) {}
        void Attached() override {}
        void Deliver(BranchResult result) override {
            delivered.push_back(std::move(result));
            openAtDelivery = OtherAttachments("b10");
            cut = relay.Cut();
        }
        test::LoopbackRelay& relay;
        std::vector<BranchResult> delivered;
        int openAtDelivery = -1;
        int cut = -1;
    } report(relay);

    Visitor().Visit(settings, kProductCode, report);
    const std::vector<BranchResult>& delivered = report.delivered;
    const int openAtDelivery = report.openAtDelivery;
    const int cut = report.cut;

    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_EQ(delivered[0].kind, BranchResult::Kind::Row) << delivered[0].message;
    EXPECT_EQ(delivered[0].row.NOMEPRODUTO, "Ração para cães 15 kg");
    EXPECT_EQ(openAtDelivery, 1);
    EXPECT_EQ(cut, 1);
}

// --- Connecting -----------------------------------------------------------

struct ConnectionCase {
    const char* description;
    std::function<BranchConnectionSettings()> settings;
};

class FirebirdConnectTest : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(FirebirdConnectTest, ReachesTheBranchDatabase) {
    const BranchResult result = Visit(GetParam().settings());
    ASSERT_EQ(result.kind, BranchResult::Kind::Row) << result.message;
    EXPECT_EQ(result.row.CODPRODUTO, 123);
}

// Settings `database` of the fixture reaches, changed by `change`.
std::function<BranchConnectionSettings()>
Changed(std::string_view database, std::function<void(BranchConnectionSettings&)> change) {
    return [database, change] {
        BranchConnectionSettings settings = Fixture().SettingsFor(database);
        change(settings);
        return settings;
    };
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FirebirdConnectTest,
    ::testing::Values(
        ConnectionCase{"host and port", Changed("b2", [](auto&) {})},
        ConnectionCase{"host 127.0.0.1", Changed("b2", [](auto& s) { s.hostName = "127.0.0.1"; })},
        // An IPv4 address written as IPv6 reaches the IPv4 server itself.
        ConnectionCase{"IPv4 mapped IPv6 host",
                       Changed("b7", [](auto& s) { s.hostName = "::ffff:127.0.0.1"; })},
        // host ":" database: the port written into the host text is the only
        // one the client sees
        ConnectionCase{"port 0 leaves the host text alone",
                       Changed("b2",
                               [](auto& s) {
                                   s.hostName = "localhost/" + std::to_string(Fixture().port);
                                   s.port = 0;
                               })},
        ConnectionCase{"no host, the database names the server",
                       Changed("b2",
                               [](auto& s) {
                                   s.database = "localhost/" + std::to_string(Fixture().port) +
                                                ":" + Fixture().DatabasePath("b2");
                                   s.hostName.clear();
                                   s.port = 9; // unused without a host
                               })},
        ConnectionCase{"no host, the embedded engine",
                       Changed("local", [](auto& s) { s.hostName.clear(); })},
        ConnectionCase{"blanks around user and password not sent",
                       Changed("b2",
                               [](auto& s) {
                                   s.user = " \t" + s.user + " ";
                                   s.password = "  " + s.password + "\r\n";
                               })},
        ConnectionCase{"user name case ignored",
                       Changed("b2", [](auto& s) { s.user = "vorn_test"; })}),
    test::CaseName());

// The IPv6 loopback reaches the database too (the server listens on IPv4
// only: a relay passes the connection on).
TEST(FirebirdConnectTest, Ipv6LoopbackAsServerReachesTheDatabase) {
    test::LoopbackRelay relay(Fixture().port, AF_INET6);
    BranchConnectionSettings settings = Fixture().SettingsFor("b1");
    settings.hostName = "::1";
    settings.port = relay.Port();

    const BranchResult result = Visit(settings);

    ASSERT_EQ(result.kind, BranchResult::Kind::Row) << result.message;
    EXPECT_EQ(relay.Connections(), 1);
    EXPECT_EQ(result.row.NOMEPRODUTO, "Café torrado e moído – 500 g");
}

// --- Loading the client library -----------------------------------------

TEST(FirebirdClientTest, FailedLoadIsTriedAgainAtTheNextVisit) {
    TempFolder folder;
    const std::string later = folder.Path() + "/libfbclient.so.2";
    FirebirdClient client({"libvorn-missing-a.so", later});
    FirebirdVisitor visitor(BrazilianSeparators(), client);
    const BranchResult missing = VisitOnce(visitor, Fixture().SettingsFor("b1"));
    EXPECT_EQ(missing.kind, BranchResult::Kind::ConnectionFailed);
    EXPECT_TRUE(missing.message.starts_with("None of")) << missing.message;

    // The library appears where the second name points
    std::filesystem::create_symlink(test::SystemFirebirdClient(), later);
    const BranchResult found = VisitOnce(visitor, Fixture().SettingsFor("b1"));
    EXPECT_EQ(found.kind, BranchResult::Kind::Row) << found.message;
}

} // namespace
} // namespace vorn
