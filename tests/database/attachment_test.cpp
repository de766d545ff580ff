// What depends on the process a visit runs in, seen from a child process of
// its own (probe/visit_probe.cpp): where the program lies and the locale it
// runs under, which the client library sends with every attachment; the
// client's configuration, which bounds a visit; and when the client library
// is loaded. Also the server's texts, which come in Windows-1252.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/Errors.h"
#include "core/text/TextCodec.h"
#include "database/FirebirdAttachment.h"
#include "database/FirebirdClient.h"
#include "support/CaseName.h"
#include "support/DatabaseErrorOf.h"
#include "support/Fixture.h"
#include "support/Helpers.h"

namespace vorn {
namespace {

using test::DatabaseErrorOf;
using test::Fixture;
using test::kProductCode;
using test::PrintTo;
using test::TempFolder;

// What the probe printed ("key value" lines) and how it ended.
struct ProbeRun {
    std::map<std::string, std::string> values;
    std::string output;
    bool exitedCleanly = false;
};

// Runs `program` (the visit probe or a copy of it) on fixture database
// `database` under the environment changed by `settings` ("NAME=value", or
// "NAME" alone to remove it).
ProbeRun RunVisitProbe(const std::string& program, const std::string& database,
                       const std::vector<std::string>& settings = {},
                       const std::vector<std::string>& server = {}) {
    std::vector<std::string> arguments{program, database};
    arguments.insert(arguments.end(), server.begin(), server.end());
    const test::ProgramRun ran = test::RunWithEnvironment(arguments, settings);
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

// --- The program in a folder whose name is not ASCII ------------------------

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
TEST_P(ProgramFolderTest, VisitsAndTheServerSeesTheProgramsPathAndProcess) {
    TempFolder folder("vorn-test", GetParam().folder);
    const std::string program = folder.Path() + "/Vorn_Estoque";
    std::filesystem::copy_file(VORN_VISIT_PROBE, program);
    std::string expected = program;
    expected.replace(expected.rfind(GetParam().folder), GetParam().folder.size(),
                     GetParam().seenAs);

    ProbeRun run = RunVisitProbe(program, "own_attachment", GetParam().environment);

    ASSERT_EQ(run.values["codeset"], GetParam().codeset) << "is the locale installed?\n"
                                                         << run.output;
    EXPECT_TRUE(run.exitedCleanly) << run.output;
    EXPECT_EQ(run.values["kind"], "Row") << run.output;
    EXPECT_EQ(run.values["nome"], expected) << run.output;
    ASSERT_FALSE(run.values["pid"].empty()) << run.output;
    EXPECT_EQ(run.values["saldo"], run.values["pid"]) << run.output;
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
};

class NonAsciiDatabasePathTest : public ::testing::TestWithParam<DatabasePathCase> {};

// The database's path goes to the client in UTF-8, flagged as such; the
// client turns it into the locale's character set for its own use and back
// into UTF-8 for the server. Unflagged, the path's UTF-8 bytes would be read
// as ISO-8859-1 under that locale and name another file. Under the C locale
// the client cannot hold "ã" at all: the visit's thread keeps the characters
// beyond ASCII in a locale of its own.
TEST_P(NonAsciiDatabasePathTest, PathInUtf8ReachesTheServerUnderAnyLocale) {
    const DatabasePathCase& c = GetParam();
    TempFolder folder("vorn-test", "Filial São João");
    const std::string path = folder.Path() + "/Estoque ação.fdb";
    std::filesystem::create_symlink(Fixture().DatabasePath("b1"), path);

    ProbeRun run = RunVisitProbe(VORN_VISIT_PROBE, path, c.environment);

    ASSERT_EQ(run.values["codeset"], c.codeset) << "is the locale installed?\n" << run.output;
    EXPECT_TRUE(run.exitedCleanly) << run.output;
    EXPECT_EQ(run.values["kind"], "Row") << run.output;
    EXPECT_EQ(run.values["nome"], "Café torrado e moído – 500 g") << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, NonAsciiDatabasePathTest,
    ::testing::Values(DatabasePathCase{"LC_ALL_C_UTF_8", {"LC_ALL=C.UTF-8"}, "UTF-8"},
                      DatabasePathCase{"LC_ALL_pt_BR_ISO_8859_1", {"LC_ALL=pt_BR"}, "ISO-8859-1"},
                      DatabasePathCase{"LC_ALL_C", {"LC_ALL=C"}, "ANSI_X3.4-1968"}),
    test::CaseName());

// --- The client library: when it is loaded, and its configuration ----------

// Nothing of the client is in the process before the first visit needs it
// (its start would otherwise pay for loading it), and the visit then finds
// it by its default names.
TEST(ClientLibraryTest, IsLoadedOnlyWhenTheVisitsNeedIt) {
    ProbeRun run = RunVisitProbe(VORN_VISIT_PROBE, "b1");

    EXPECT_EQ(run.values["client_at_start"], "0") << run.output;
    EXPECT_EQ(run.values["kind"], "Row") << run.output;
    EXPECT_TRUE(run.exitedCleanly) << run.output;
}

struct BoundCase {
    const char* description;
    std::optional<std::string> configuration; // firebird.conf; none without one
    std::string reachMs;
    std::string wholeMs;
};

class VisitBoundsTest : public ::testing::TestWithParam<BoundCase> {};

// A visit gets as long as the client's own ConnectionTimeout to reach its
// server, and the larger of that and Firebird's default of 180 s for the
// whole visit, before its branch is reported as not answering: the client's
// configuration, found through FIREBIRD as the Firebird tools find it.
TEST_P(VisitBoundsTest, AreTheClientsConnectionTimeoutAndAtLeastItsDefaultForTheWholeVisit) {
    const BoundCase& c = GetParam();
    TempFolder root("vorn-client-root");
    if (c.configuration)
        std::ofstream(root.Path() + "/firebird.conf") << *c.configuration;

    ProbeRun run = RunVisitProbe(VORN_VISIT_PROBE, "b1", {"FIREBIRD=" + root.Path()});

    EXPECT_EQ(run.values["reach_ms"], c.reachMs) << run.output;
    EXPECT_EQ(run.values["whole_ms"], c.wholeMs) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, VisitBoundsTest,
    ::testing::Values(
        BoundCase{"configured", "ConnectionTimeout = 7\n", "7000", "180000"},
        BoundCase{"among other settings",
                  "# the branch's network\nWireCrypt = Enabled\nConnectionTimeout = 45\n"
                  "RemoteServicePort = 3050\n",
                  "45000", "180000"},
        BoundCase{"longer than Firebird's default", "ConnectionTimeout = 200\n", "200000",
                  "200000"},
        BoundCase{"no configuration file, Firebird's default", std::nullopt, "180000", "180000"},
        BoundCase{"not set", "WireCrypt = Enabled\n", "180000", "180000"},
        BoundCase{"zero, Firebird's default", "ConnectionTimeout = 0\n", "180000", "180000"},
        BoundCase{"more than a day, Firebird's default", "ConnectionTimeout = 100000\n", "180000",
                  "180000"}),
    test::CaseName());

// Port 0 leaves the port to the client: its RemoteServicePort, 3050 unless
// its configuration says otherwise. A client configuration of the test's own
// names a port held closed, so a server listening on 3050 on this machine
// changes nothing, and the network error shows which port was tried.
struct DefaultPortCase {
    const char* description;
    std::string host;
    std::string message;
};

class DefaultPortTest : public ::testing::TestWithParam<DefaultPortCase> {};

TEST_P(DefaultPortTest, IsTheClientsRemoteServicePort) {
    TempFolder root("vorn-client-root");
    std::ofstream(root.Path() + "/firebird.conf")
        << "RemoteServicePort = " << test::ClosedLoopbackPort() << "\n";
    std::filesystem::create_symlink(test::SystemFirebirdFolder() / "firebird.msg",
                                    root.Path() + "/firebird.msg");

    ProbeRun run =
        RunVisitProbe(VORN_VISIT_PROBE, "b1", {"FIREBIRD=" + root.Path()}, {GetParam().host, "0"});

    EXPECT_EQ(run.values["kind"], "ConnectionFailed") << run.output;
    EXPECT_EQ(run.values["message"].rfind(GetParam().message, 0), 0u) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, DefaultPortTest,
    ::testing::Values(DefaultPortCase{"IPv4", "localhost",
                                      "SQL Error: Unable to complete network request to host "
                                      "\"localhost\". Failed to establish a connection."},
                      DefaultPortCase{"IPv6", "::1",
                                      "SQL Error: Unable to complete network request to host "
                                      "\"::1\". Failed to establish a connection."}),
    test::CaseName());

// --- Texts from the server ----------------------------------------------------

// A column's text the server quotes in an error comes in the connection's
// character set, bytes 0x80..0x9F of Windows-1252 among them (curly quotes,
// en dash, euro): UTF-8 by the time it leaves the layer.
TEST(ServerTextTest, ColumnTextQuotedInAnErrorReadsAsUtf8) {
    FirebirdAttachment attachment(DefaultFirebirdClient(), Fixture().SettingsFor("b2"));

    const std::string message = DatabaseErrorOf([&] {
        (void)attachment.ReadFirstRow(
            "SELECT CAST(NOME AS INTEGER) AS V FROM ACADPROD WHERE CODIGO = ?", {kProductCode});
    });

    EXPECT_TRUE(IsValidUtf8(message)) << message;
    EXPECT_NE(message.find("conversion error from string \"Chocolate “Noir” 70% – 4,99 €\""),
              std::string::npos)
        << message;
}

} // namespace
} // namespace vorn
