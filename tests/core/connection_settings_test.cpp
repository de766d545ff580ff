// What a branch's settings turn into when the connection attaches: the
// connection string and the attachment parameters.
#include "core/BranchConnection.h"

#include <gtest/gtest.h>

#include <string>

#include "support/CaseName.h"

namespace vorn {
namespace {

struct ConnectionStringCase {
    const char* description;
    std::string host;
    std::int32_t port;
    std::string database;
    std::string expected;
};

class ConnectionStringTest : public ::testing::TestWithParam<ConnectionStringCase> {};

TEST_P(ConnectionStringTest, JoinsHostPortAndDatabase) {
    const ConnectionStringCase& c = GetParam();
    BranchConnectionSettings settings;
    settings.HostName = c.host;
    settings.Port = c.port;
    settings.Database = c.database;
    EXPECT_EQ(ConnectionString(settings), c.expected) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionStringTest,
    ::testing::Values(ConnectionStringCase{"no host: database alone, port unused", "", 3099,
                                           "C:\\Dados\\LOJA.FDB", "C:\\Dados\\LOJA.FDB"},
                      ConnectionStringCase{"no host and port 0", "", 0, "loja1", "loja1"},
                      ConnectionStringCase{"no host, database holds its own server", "", 3099,
                                           "srv:/dados/loja.fdb", "srv:/dados/loja.fdb"},
                      ConnectionStringCase{"host and default port", "192.168.0.10", 3099,
                                           "/dados/loja.fdb", "192.168.0.10/3099:/dados/loja.fdb"},
                      ConnectionStringCase{"port 3050 written out", "servidor", 3050, "ALIAS",
                                           "servidor/3050:ALIAS"},
                      ConnectionStringCase{"port 0: client's own default", "servidor", 0,
                                           "C:\\LOJA.FDB", "servidor:C:\\LOJA.FDB"},
                      ConnectionStringCase{"negative port written as it is", "servidor", -1,
                                           "x.fdb", "servidor/-1:x.fdb"},
                      ConnectionStringCase{"largest port", "h", 2147483647, "d", "h/2147483647:d"},
                      ConnectionStringCase{"text passed unchanged", "São Paulo", 3099,
                                           " Depósito.fdb ", "São Paulo/3099: Depósito.fdb "}),
    test::CaseName());

struct AttachmentCase {
    const char* description;
    std::string user;
    std::string password;
    std::string expectedUser;
    std::string expectedPassword;
};

class AttachmentParametersTest : public ::testing::TestWithParam<AttachmentCase> {};

TEST_P(AttachmentParametersTest, TrimsUserAndPasswordOnly) {
    const AttachmentCase& c = GetParam();
    BranchConnectionSettings settings;
    settings.User = c.user;
    settings.Password = c.password;
    settings.ClientCodepage = "WIN1252";
    const AttachmentParameters parameters = AttachmentParametersFor(settings);
    EXPECT_EQ(parameters.user, c.expectedUser) << c.description;
    EXPECT_EQ(parameters.password, c.expectedPassword) << c.description;
    EXPECT_EQ(parameters.characterSet, "WIN1252") << c.description;
    EXPECT_EQ(parameters.sqlDialect, 3) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AttachmentParametersTest,
    ::testing::Values(
        AttachmentCase{"plain values", "SYSDBA", "masterkey", "SYSDBA", "masterkey"},
        AttachmentCase{"empty values stay empty", "", "", "", ""},
        AttachmentCase{"blanks at both ends removed", "  SYSDBA ", " senha  ", "SYSDBA", "senha"},
        AttachmentCase{"inner blanks kept", " a b ", " c  d ", "a b", "c  d"},
        AttachmentCase{"control bytes 0..32 removed", std::string("\t\x01user\r\n", 8),
                       std::string("\0pw\x1f ", 5), "user", "pw"},
        AttachmentCase{"byte 127 and UTF-8 kept", "\x7fusu\xc3\xa1rio", "senh\xc3\xa3\x7f",
                       "\x7fusu\xc3\xa1rio", "senh\xc3\xa3\x7f"},
        AttachmentCase{"only blanks", "   ", "\t", "", ""}),
    test::CaseName());

TEST(AttachmentParametersTest, CharacterSetIsTheClientCodepage) {
    BranchConnectionSettings settings;
    settings.ClientCodepage = "WIN1252";
    EXPECT_EQ(AttachmentParametersFor(settings).characterSet, "WIN1252");
    settings.ClientCodepage = "UTF8";
    EXPECT_EQ(AttachmentParametersFor(settings).characterSet, "UTF8");
}

} // namespace
} // namespace vorn
