// What a branch's settings turn into when the connection attaches: the
// connection string and the attachment parameters.
#include "core/config/BranchConnection.h"

#include <gtest/gtest.h>

#include <string>

#include "support/CaseName.h"

namespace vorn {
namespace {

using test::PrintTo;

// Checks the texts and parameters a connection is attached with, by comparing plain return values;
// the tests themselves attach to nothing. One table joins host, port and database into the
// connection string, a second cleans user and password, and a third turns the executable's path
// into a process name of bounded length. The first two start from a settings object in which a
// test fills just the fields it needs, while the process name depends on the path alone. The rows
// share no state and can run in any order.
struct ConnectionStringCase {
    const char* description;
    std::string host;
    std::int32_t port;
    std::string database;
    std::string expected;
};

class ConnectionStringTest : public ::testing::TestWithParam<ConnectionStringCase> {};

// User, password and code page are left at their defaults, since the string is expected to depend
// on the three fields set here and nothing else.
TEST_P(ConnectionStringTest, JoinsHostPortAndDatabase) {
    const ConnectionStringCase& c = GetParam();
    BranchConnectionSettings settings;
    settings.hostName = c.host;
    settings.port = c.port;
    settings.database = c.database;
    EXPECT_EQ(ConnectionString(settings), c.expected) << c.description;
}

// With an empty host the database stands alone and the port is ignored, even 3099. Otherwise the
// port follows a slash, and just the value 0 leaves it out; -1 is written as it is, with no range
// check. A host that contains a colon gets brackets unless it already has them, so "::1" with port
// 21520 and /srv/loja.fdb gives [::1]/21520:/srv/loja.fdb. The colon alone decides, not whether
// the address is valid, as 1::2::3 shows. Nothing is trimmed: the blanks around the database name
// reach the client.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionStringTest,
    ::testing::Values(
        ConnectionStringCase{"no host: database alone, port unused", "", 3099,
                             "C:\\Dados\\LOJA.FDB", "C:\\Dados\\LOJA.FDB"},
        ConnectionStringCase{"no host and port 0", "", 0, "loja1", "loja1"},
        ConnectionStringCase{"no host, database holds its own server", "", 3099,
                             "srv:/dados/loja.fdb", "srv:/dados/loja.fdb"},
        ConnectionStringCase{"host and default port", "192.168.0.10", 3099, "/dados/loja.fdb",
                             "192.168.0.10/3099:/dados/loja.fdb"},
        ConnectionStringCase{"port 3050 written out", "servidor", 3050, "ALIAS",
                             "servidor/3050:ALIAS"},
        ConnectionStringCase{"port 0: client's own default", "servidor", 0, "C:\\LOJA.FDB",
                             "servidor:C:\\LOJA.FDB"},
        ConnectionStringCase{"negative port written as it is", "servidor", -1, "x.fdb",
                             "servidor/-1:x.fdb"},
        ConnectionStringCase{"largest port", "h", 2147483647, "d", "h/2147483647:d"},
        ConnectionStringCase{"text passed unchanged", "São Paulo", 3099, " Depósito.fdb ",
                             "São Paulo/3099: Depósito.fdb "},
        // An IPv6 literal's colons would end the host early: the
        // client reads "::1/3099:/x" as a local file name.
        ConnectionStringCase{"IPv6 loopback bracketed", "::1", 21520, "/srv/loja.fdb",
                             "[::1]/21520:/srv/loja.fdb"},
        ConnectionStringCase{"IPv6 full form bracketed", "2001:0db8:0000:0000:0000:ff00:0042:8329",
                             3099, "L", "[2001:0db8:0000:0000:0000:ff00:0042:8329]/3099:L"},
        ConnectionStringCase{"IPv6 compressed, upper-case hex", "FE80::A:B1", 3050, "L",
                             "[FE80::A:B1]/3050:L"},
        ConnectionStringCase{"IPv6 unspecified", "::", 3099, "L", "[::]/3099:L"},
        ConnectionStringCase{"IPv6 with a zone", "fe80::1%eth0", 3099, "L",
                             "[fe80::1%eth0]/3099:L"},
        ConnectionStringCase{"IPv4-mapped IPv6", "::ffff:192.168.0.10", 3099, "L",
                             "[::ffff:192.168.0.10]/3099:L"},
        ConnectionStringCase{"IPv6 with port 0", "::1", 0, "C:\\LOJA.FDB", "[::1]:C:\\LOJA.FDB"},
        ConnectionStringCase{"IPv6 already in brackets", "[::1]", 3099, "L", "[::1]/3099:L"},
        ConnectionStringCase{"IPv4 address unchanged", "10.0.0.1", 3099, "L", "10.0.0.1/3099:L"},
        ConnectionStringCase{"host name with digits and dashes unchanged", "loja-01.exemplo.com.br",
                             3099, "L", "loja-01.exemplo.com.br/3099:L"},
        ConnectionStringCase{"hex-looking host name unchanged", "cafe", 3099, "L", "cafe/3099:L"},
        ConnectionStringCase{"a colon in a host that is no address bracketed all the same",
                             "1::2::3", 3099, "L", "[1::2::3]/3099:L"}),
    test::CaseName());

// The expected values are held apart from the inputs because both texts may lose bytes at their
// ends.
struct AttachmentCase {
    const char* description;
    std::string user;
    std::string password;
    std::string expectedUser;
    std::string expectedPassword;
};

class AttachmentParametersTest : public ::testing::TestWithParam<AttachmentCase> {};

// Each row also expects the code page to arrive as it was set and the dialect to be 3, whatever
// the user and password hold.
TEST_P(AttachmentParametersTest, TrimsUserAndPasswordOnly) {
    const AttachmentCase& c = GetParam();
    BranchConnectionSettings settings;
    settings.user = c.user;
    settings.password = c.password;
    settings.clientCodepage = "WIN1252";
    const AttachmentParameters parameters = AttachmentParametersFor(settings);
    EXPECT_EQ(parameters.user, c.expectedUser) << c.description;
    EXPECT_EQ(parameters.password, c.expectedPassword) << c.description;
    EXPECT_EQ(parameters.characterSet, "WIN1252") << c.description;
    EXPECT_EQ(parameters.sqlDialect, 3) << c.description;
}

// Trimming removes bytes 0 to 32 at both ends and stops at the first byte outside that range, so "
// c  d " becomes "c  d" with its inner blanks intact. Byte 127 lies above the range and stays. The
// password that starts with a NUL is built with its length, 5, because without it the string would
// end before its first byte and the row would test an empty password.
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

// The path may hold bytes that are not UTF-8; the expected name is always UTF-8.
struct ProcessNameCase {
    const char* description;
    std::string executablePath;
    std::string expected;
};

class AttachmentProcessNameTest : public ::testing::TestWithParam<ProcessNameCase> {};

// The size is checked apart from the text, so a new row whose expected name is itself too long
// still fails.
TEST_P(AttachmentProcessNameTest, IsTheExecutablesPathInUtf8OfAtMost255Bytes) {
    const ProcessNameCase& c = GetParam();
    const std::string name = AttachmentProcessName(c.executablePath);
    EXPECT_EQ(name, c.expected) << c.description;
    EXPECT_LE(name.size(), 255u) << c.description;
}

// A path of `bytes` bytes in all, ending in "/" and `file`.
std::string PathOf(std::size_t bytes, const std::string& file) {
    // The two slashes account for the 2: for 255 bytes and the 12 of Vorn_Estoque, 241 letters
    // fill the gap, and 1 + 241 + 1 + 12 = 255. `bytes` must be at least the file name's size plus
    // 2; below that the unsigned subtraction wraps to a huge count, which std::string refuses with
    // an exception.
    return "/" + std::string(bytes - file.size() - 2, 'p') + "/" + file;
}

// The length is measured after the conversion to UTF-8: 200 bytes of E9 make a path of 203 bytes,
// within the limit, but each becomes two bytes, and the resulting 403 reduce the name to "V". A
// path of 255 bytes is kept whole, and one more byte leaves just the file name, whether slashes or
// backslashes separate it. If the file name is still too long, it is cut as well. Byte 80 becomes
// E2 82 AC, the euro sign, because text that is not UTF-8 is read as Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Table, AttachmentProcessNameTest,
    ::testing::Values(
        ProcessNameCase{"ASCII path unchanged", "/opt/vorn/Vorn_Estoque", "/opt/vorn/Vorn_Estoque"},
        ProcessNameCase{"UTF-8 path unchanged", "/home/ana/Área de Trabalho/Estoque/Vorn_Estoque",
                        "/home/ana/Área de Trabalho/Estoque/Vorn_Estoque"},
        ProcessNameCase{"Windows path unchanged",
                        "C:\\Users\\Jo\xC3\xA3o\\Desktop\\Vorn_Estoque.exe",
                        "C:\\Users\\Jo\xC3\xA3o\\Desktop\\Vorn_Estoque.exe"},
        ProcessNameCase{"not UTF-8: read as Windows-1252", "/srv/\xC1rea \x80/Vorn_Estoque",
                        "/srv/\xC3\x81rea \xE2\x82\xAC/Vorn_Estoque"},
        ProcessNameCase{"empty stays empty", "", ""},
        ProcessNameCase{"255 bytes kept whole", PathOf(255, "Vorn_Estoque"),
                        PathOf(255, "Vorn_Estoque")},
        ProcessNameCase{"256 bytes: the file name", PathOf(256, "Vorn_Estoque"), "Vorn_Estoque"},
        ProcessNameCase{"long Windows path: the file name",
                        "C:\\" + std::string(300, 'p') + "\\Vorn_Estoque.exe", "Vorn_Estoque.exe"},
        ProcessNameCase{"long after conversion: the file name",
                        "/" + std::string(200, '\xE9') + "/V", "V"},
        ProcessNameCase{"long file name cut at a character's end",
                        "/x/" + std::string(1, 'a') +
                            [] {
                                // A loop is needed because std::string's repeating constructor
                                // takes a single char, and this letter is two bytes long.
                                std::string accents;
                                // 200 letters of two bytes and the "a" before them make a file
                                // name of 401 bytes, so dropping the directories is not enough
                                // here.
                                for (int i = 0; i < 200; ++i)
                                    accents += "\xC3\xA9";
                                return accents;
                            }(),
                        "a" +
                            [] {
                                std::string accents;
                                // 127 letters are 254 bytes, and with the "a" the name comes to
                                // exactly 255. One letter more would pass the limit.
                                for (int i = 0; i < 127; ++i)
                                    accents += "\xC3\xA9";
                                return accents;
                            }()}),
    test::CaseName());

// The table above uses a single code page, so a character set fixed in the code would pass there.
// Changing the same settings object between two calls shows that the value is read from the
// settings each time.
TEST(AttachmentParametersTest, CharacterSetIsTheClientCodepage) {
    BranchConnectionSettings settings;
    settings.clientCodepage = "WIN1252";
    EXPECT_EQ(AttachmentParametersFor(settings).characterSet, "WIN1252");
    settings.clientCodepage = "UTF8";
    EXPECT_EQ(AttachmentParametersFor(settings).characterSet, "UTF8");
}

} // namespace
} // namespace vorn
