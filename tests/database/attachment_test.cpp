// What the client library adds to an attachment, and what comes back from it,
// where the program lies and how the branch is written: the program in a
// folder with accents under the C locale, the server's texts in Windows-1252,
// and a server given as an IPv6 address.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisit.h"
#include "core/text/Errors.h"
#include "core/text/TextCodec.h"
#include "database/FirebirdAttachment.h"
#include "database/FirebirdVisit.h"
#include "support/CaseName.h"
#include "support/DatabaseErrorOf.h"
#include "support/Fixture.h"
#include "support/Helpers.h"
#include "support/Ipv6LoopbackRelay.h"

extern char** environ;

namespace vorn {
namespace {

using test::DatabaseErrorOf;
using test::Fixture;
using test::Ipv6LoopbackRelay;
using test::kProductCode;
using test::PrintTo;
using test::TempFolder;

// --- The program in a folder whose name is not ASCII ------------------------

// What the probe printed ("key value" lines) and how it ended.
struct ProbeRun {
    std::map<std::string, std::string> values;
    std::string output;
    bool exitedCleanly = false;
};

// Runs `program` (a copy of the attach probe) on fixture database `database`
// under the environment changed by `settings` ("NAME=value", or "NAME" alone
// to remove it).
ProbeRun RunAttachProbe(const std::string& program, const std::string& database,
                        const std::vector<std::string>& settings) {
    const vorn::test::ProgramRun ran =
        vorn::test::RunWithEnvironment({program, database}, settings);
    if (!ran.started)
        throw std::runtime_error("cannot start " + program);
    ProbeRun run;
    run.output = ran.output;
    run.exitedCleanly = ran.exitedCleanly;
    for (std::size_t begin = 0, end; (end = run.output.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
        const std::string line = run.output.substr(begin, end - begin);
        const std::size_t space = line.find(' ');
        run.values[line.substr(0, space)] =
            space == std::string::npos ? std::string() : line.substr(space + 1);
    }
    return run;
}

// The program's folder under one locale (locales-all).
struct FolderCase {
    const char* description;
    std::string folder;
    std::string seenAs; // the folder's name as the server must show it
    std::vector<std::string> environment;
    std::string codeset; // the character set that environment gives
};

class ProgramFolderTest : public ::testing::TestWithParam<FolderCase> {};

// The client library adds the program's path to every attachment, converted
// through the C library's locale: under the C locale a path with "Á" cannot be
// converted, and every branch failed with "Invalid connection string Cannot
// transliterate character between character sets"; under ISO-8859-1 the
// server got the path's UTF-8 bytes read as ISO-8859-1 ("Ã\u0081rea"). A
// folder named in Windows-1252 or ISO-8859-1 bytes, as an old archive or a
// copied disk may give one, could be converted by no UTF-8 locale; its name
// reaches the server read as Windows-1252.
TEST_P(ProgramFolderTest, AttachesAndTheServerSeesTheProgramsPathAndProcess) {
    TempFolder folder("vorn-test", GetParam().folder);
    const std::string program = folder.Path() + "/Vorn_Estoque";
    std::filesystem::copy_file(VORN_ATTACH_PROBE, program);
    std::string expected = program;
    expected.replace(expected.rfind(GetParam().folder), GetParam().folder.size(),
                     GetParam().seenAs);

    ProbeRun run = RunAttachProbe(program, "b1", GetParam().environment);

    ASSERT_EQ(run.values["codeset"], GetParam().codeset) << "is the locale installed?\n"
                                                         << run.output;
    EXPECT_TRUE(run.exitedCleanly) << run.output;
    EXPECT_EQ(run.values.count("error"), 0u) << run.output;
    EXPECT_EQ(run.values["remote_process"], expected) << run.output;
    ASSERT_FALSE(run.values["pid"].empty()) << run.output;
    EXPECT_EQ(run.values["remote_pid"], run.values["pid"]) << run.output;
}

const std::string kUtf8Folder = "Área de Trabalho/Estoque";
const std::string kWindows1252Folder = "\xC1rea de Trabalho";
INSTANTIATE_TEST_SUITE_P(Locales, ProgramFolderTest,
                         ::testing::Values(FolderCase{"UTF_8_name_LC_ALL_C",
                                                      kUtf8Folder,
                                                      kUtf8Folder,
                                                      {"LC_ALL=C", "LANG=C.UTF-8"},
                                                      "ANSI_X3.4-1968"},
                                           FolderCase{"UTF_8_name_LANG_C",
                                                      kUtf8Folder,
                                                      kUtf8Folder,
                                                      {"LC_ALL", "LC_CTYPE", "LANG=C"},
                                                      "ANSI_X3.4-1968"},
                                           FolderCase{"UTF_8_name_LC_CTYPE_POSIX",
                                                      kUtf8Folder,
                                                      kUtf8Folder,
                                                      {"LC_ALL", "LC_CTYPE=POSIX", "LANG"},
                                                      "ANSI_X3.4-1968"},
                                           FolderCase{"UTF_8_name_LC_ALL_pt_BR_ISO_8859_1",
                                                      kUtf8Folder,
                                                      kUtf8Folder,
                                                      {"LC_ALL=pt_BR"},
                                                      "ISO-8859-1"},
                                           FolderCase{"UTF_8_name_LC_ALL_C_UTF_8",
                                                      kUtf8Folder,
                                                      kUtf8Folder,
                                                      {"LC_ALL=C.UTF-8"},
                                                      "UTF-8"},
                                           FolderCase{"Windows_1252_name_LC_ALL_C_UTF_8",
                                                      kWindows1252Folder,
                                                      "Área de Trabalho",
                                                      {"LC_ALL=C.UTF-8"},
                                                      "UTF-8"},
                                           FolderCase{"Windows_1252_name_LC_ALL_C",
                                                      kWindows1252Folder,
                                                      "Área de Trabalho",
                                                      {"LC_ALL=C"},
                                                      "ANSI_X3.4-1968"}),
                         test::CaseName());

struct DatabasePathCase {
    const char* description;
    std::vector<std::string> environment;
    std::string codeset;
    bool attaches;
};

class NonAsciiDatabasePathTest : public ::testing::TestWithParam<DatabasePathCase> {};

// The database's path goes to the client in UTF-8, flagged as such; the
// client turns it into the locale's character set for its own use and back
// into UTF-8 for the server. Unflagged, the path's UTF-8 bytes would be read
// as ISO-8859-1 under that locale and name another file. Under the C locale
// the client cannot hold "ã" at all and refuses every such path, before
// anything reaches the network: the branch gets the connection error box
// with the client's text.
TEST_P(NonAsciiDatabasePathTest, PathInUtf8ReachesTheServerWhereTheLocaleCanHoldIt) {
    const DatabasePathCase& c = GetParam();
    TempFolder folder("vorn-test", "Filial São João");
    const std::string path = folder.Path() + "/Estoque ação.fdb";
    std::filesystem::create_symlink(Fixture().DatabasePath("b1"), path);

    ProbeRun run = RunAttachProbe(VORN_ATTACH_PROBE, path, c.environment);

    ASSERT_EQ(run.values["codeset"], c.codeset) << "is the locale installed?\n" << run.output;
    if (c.attaches) {
        EXPECT_TRUE(run.exitedCleanly) << run.output;
        EXPECT_EQ(run.values.count("error"), 0u) << run.output;
        EXPECT_EQ(run.values["remote_pid"], run.values["pid"]) << run.output;
    } else {
        EXPECT_FALSE(run.exitedCleanly) << run.output;
        EXPECT_TRUE(run.values["error"].starts_with(
            "SQL Error: Invalid connection string Cannot transliterate character between "
            "character sets"))
            << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, NonAsciiDatabasePathTest,
    ::testing::Values(
        DatabasePathCase{"LC_ALL_C_UTF_8", {"LC_ALL=C.UTF-8"}, "UTF-8", true},
        DatabasePathCase{"LC_ALL_pt_BR_ISO_8859_1", {"LC_ALL=pt_BR"}, "ISO-8859-1", true},
        DatabasePathCase{"LC_ALL_C_the_clients_limit", {"LC_ALL=C"}, "ANSI_X3.4-1968", false}),
    test::CaseName());

// --- Texts from the server ----------------------------------------------------

// Every text in a message is UTF-8 by the time it leaves the layer; the
// server writes its own in the connection's character set.
TEST(ServerTextTest, ExceptionOfAnOnConnectTriggerReadsAsUtf8) {
    const VisitResult result = VisitFirebirdBranch(Fixture().SettingsFor("blocked"), kProductCode);
    const std::string& message = result.message;

    EXPECT_EQ(result.kind, VisitResult::Kind::ConnectionFailed);

    EXPECT_TRUE(IsValidUtf8(message)) << message;
    EXPECT_TRUE(message.starts_with("SQL Error: exception 1 E_LOJA Loja bloqueada: manutenção às "
                                    "22h "))
        << message;
    EXPECT_NE(message.find(". Error Code: -836. "), std::string::npos) << message;
}

TEST(ServerTextTest, ColumnTextQuotedInAQueryErrorReadsAsUtf8) {
    FirebirdAttachment attachment(DefaultFirebirdClient(), Fixture().SettingsFor("b2"));

    const std::string message = DatabaseErrorOf([&] {
        (void)attachment.FirstRow(
            "SELECT CAST(NOME AS INTEGER) AS V FROM ACADPROD WHERE CODIGO = ?", {kProductCode});
    });

    EXPECT_TRUE(IsValidUtf8(message)) << message;
    // Bytes 0x80..0x9F of Windows-1252 among them: curly quotes, en dash, euro.
    EXPECT_NE(message.find("conversion error from string \"Chocolate “Noir” 70% – 4,99 €\""),
              std::string::npos)
        << message;
}

// --- A server given as an IPv6 address ---------------------------------------

// Unbracketed, "::1/<port>:<path>" reads to the client as a local file name.
TEST(Ipv6ServerTest, LoopbackAddressAsServerReachesTheDatabase) {
    Ipv6LoopbackRelay relay(Fixture().port);
    BranchConnectionSettings settings = Fixture().SettingsFor("b1");
    settings.HostName = "::1";
    settings.Port = relay.Port();

    const VisitResult result = VisitFirebirdBranch(settings, kProductCode);

    ASSERT_EQ(result.kind, VisitResult::Kind::Row) << result.message;
    EXPECT_EQ(relay.Connections(), 1);
    EXPECT_EQ(result.row.NOMEPRODUTO, "Café torrado e moído – 500 g");
}

// An IPv4 address written as IPv6 reaches the IPv4 server itself.
TEST(Ipv6ServerTest, Ipv4MappedAddressAsServerReachesTheDatabase) {
    BranchConnectionSettings settings = Fixture().SettingsFor("b7");
    settings.HostName = "::ffff:127.0.0.1";

    const VisitResult result = VisitFirebirdBranch(settings, kProductCode);

    ASSERT_EQ(result.kind, VisitResult::Kind::Row) << result.message;
    EXPECT_EQ(result.row.NOMEPRODUTO, "Fósforo longo – caixa");
}

struct UnreachableCase {
    const char* description;
    std::string host;
    std::function<std::int32_t()> port;
    std::string reported; // the host as the message names it
};

class Ipv6UnreachableTest : public ::testing::TestWithParam<UnreachableCase> {};

// The client took the host for what it is, whatever the port: the network
// error names it, where the unbracketed text failed as a missing local file.
TEST_P(Ipv6UnreachableTest, NothingListeningIsTheNetworkErrorNamingTheHost) {
    const UnreachableCase& c = GetParam();
    BranchConnectionSettings settings = Fixture().SettingsFor("b1");
    settings.HostName = c.host;
    settings.Port = c.port();

    const VisitResult result = VisitFirebirdBranch(settings, kProductCode);
    const std::string& message = result.message;

    EXPECT_EQ(result.kind, VisitResult::Kind::ConnectionFailed);

    EXPECT_TRUE(message.starts_with("SQL Error: Unable to complete network request to host \"" +
                                    c.reported + "\". Failed to establish a connection."))
        << message;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Ipv6UnreachableTest,
    ::testing::Values(
        UnreachableCase{"closed port", "::1", [] { return test::ClosedLoopbackPort(); }, "::1"},
        // Nothing of ours listens on the client's default port, 3050.
        UnreachableCase{"port 0, the client's default", "::1", [] { return 0; }, "::1"},
        UnreachableCase{"already in brackets", "[::1]", [] { return test::ClosedLoopbackPort(); },
                        "::1"}),
    test::CaseName());

} // namespace
} // namespace vorn
