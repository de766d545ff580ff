// The stock window's sweep over the private Firebird server, end to end in
// one process: a FILIAIS-01.ini in a folder of the test's own, the real
// window over the real branch visits and Firebird layer, every message box
// found and answered as a user would. Rows are compared as the grid shows
// them, whole.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/DelayRelay.h"
#include "e2e/Scenarios.h"
#include "e2e/SweepRun.h"
#include "support/Fixture.h"
#include "support/Helpers.h"

namespace vorn::test {
namespace {

std::vector<std::string> PasswordsOf(const std::vector<IniBranch>& branches) {
    std::vector<std::string> passwords{Fixture().password};
    for (const IniBranch& branch : branches)
        passwords.push_back(branch.password.value_or(""));
    return passwords;
}

// Branch `n` of `branches` reached through `relay` instead of straight.
template <class Relay>
void BehindRelay(std::vector<IniBranch>& branches, int n, const Relay& relay) {
    branches[n - 1].server = "127.0.0.1";
    branches[n - 1].port = std::to_string(relay.Port());
}

const QString kWrongPasswordText = QStringLiteral(
    "Falha o conectar\r\nSQL Error: Your user name and password are not defined. Ask your "
    "database administrator to set up a Firebird login.");

// --- Rows in branch order, each box at its turn, the bar full at the end -----

TEST(SweepTest, RowsComeInBranchOrderEachBoxAtItsTurnAndTheBarEndsFull) {
    // Given ten branches: the first far away (a 200 ms round trip), the third
    // on a port nothing listens on, the seventh with a wrong password, the
    // others near, their names and products cut to the columns, with nulls,
    // a missing product, a duplicate and both stock types among them
    DelayRelay far(Fixture().port, std::chrono::milliseconds(200));
    std::vector<IniBranch> branches = TenBranches();
    BehindRelay(branches, 1, far);
    branches[2].port = std::to_string(ClosedLoopbackPort());
    branches[6].password = "Senha-Errada-Filial7-Q7x!";
    TempFolder folder;
    WriteFiliaisIni(folder.Path(), "01", branches);

    // When the sweep runs, every box answered with OK
    const SweepRun run =
        RunSweepWindow({.description = "ten branches in order", .configFolder = folder.Path()});

    // Then the rows come in branch order, the bar never passes a branch whose
    // row is not there, each box comes at its branch's turn, and at the end
    // the bar is full and the first row current
    const std::vector<std::string> rows = RowsOf({1, 2, 4, 5, 6, 8, 9, 10});
    EXPECT_EQ(Lines(run.rowsAppended), Lines(rows));
    EXPECT_EQ(Lines(run.rowsAtEnd), Lines(rows));
    const std::vector<std::pair<int, int>> steps = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4},
                                                    {6, 5}, {7, 5}, {8, 6}, {9, 7}, {10, 8}};
    EXPECT_EQ(run.steps, steps);
    const std::vector<std::string> secrets = PasswordsOf(branches);
    ASSERT_EQ(run.boxes.size(), 2u);
    ExpectBox(run.boxes[0], ConnectionBox(kUnreachableText, 3), {}, {}, secrets);
    EXPECT_EQ(run.boxes[0].rowsShown, 2);
    ExpectBox(run.boxes[1], ConnectionBox(kWrongPasswordText, 7), {}, {}, secrets);
    EXPECT_EQ(run.boxes[1].rowsShown, 5);
    EXPECT_EQ(run.progress, 10);
    EXPECT_EQ(run.progressMax, 10);
    EXPECT_EQ(run.currentRow, 0);
    EXPECT_TRUE(run.windowVisible) << "the window stays open whatever the sweep met";

    // And every branch was visited, none on the window's thread, and no
    // password was printed
    std::vector<std::string> attempts;
    for (const IniBranch& branch : branches)
        attempts.push_back(ConnectionStringOf(branch));
    EXPECT_EQ(Sorted(run.attempts), Sorted(attempts));
    EXPECT_EQ(run.attemptsOnWindowThread, 0) << "the window's thread waited in the client library";
    EXPECT_FALSE(HoldsAny(run.output, secrets)) << "a password in the program's output";
}

} // namespace

// --- The scenarios' table ------------------------------------------------------

TEST_P(ScenarioTest, ShowsWhatAUserWouldSee) {
    const ScenarioCase& c = GetParam();
    TempFolder folder;
    const Scene scene = c.scene();
    const std::string path = folder.Path() + "/FILIAIS-01.ini";
    if (scene.file)
        scene.file(path);
    else if (!scene.noFile)
        WriteFiliaisIni(folder.Path(), "01", scene.branches);
    const std::string junk = folder.Path() + "/libfbclient.so.2";
    WriteBytes(junk, "not a shared object\n");
    std::vector<std::string> libraryNames = scene.libraryNames;
    for (std::string& name : libraryNames) {
        if (name == "<junk>")
            name = junk;
    }
    std::vector<std::string> secrets = PasswordsOf(scene.branches);
    secrets.insert(secrets.end(), scene.secrets.begin(), scene.secrets.end());

    SweepRunOptions options{.description = c.description,
                            .configFolder = folder.Path(),
                            .libraryNames = libraryNames,
                            .boundSeconds = c.boundSeconds};
    if (c.atBranch3) {
        options.onProgress = [&](TfrmEstoqueFiliais&, int position) {
            if (position == 3)
                c.atBranch3(path);
        };
    }
    const SweepRun run = RunSweepWindow(options);

    EXPECT_EQ(Lines(run.rowsAtEnd), Lines(c.rows));
    EXPECT_EQ(Lines(run.rowsAppended), Lines(c.rows)) << "as appended";
    EXPECT_EQ(run.progress, c.progress);
    EXPECT_EQ(run.currentRow, c.currentRow);
    EXPECT_EQ(run.clientAsked, c.clientAsked);
    EXPECT_EQ(run.attemptsOnWindowThread, 0) << "the window's thread waited in the client library";
    EXPECT_TRUE(run.windowVisible) << "the window stays open whatever the sweep met";
    if (c.attempted) {
        std::vector<std::string> attempts;
        for (const int n : *c.attempted) {
            for (const IniBranch& branch : scene.branches) {
                if (branch.number == n)
                    attempts.push_back(ConnectionStringOf(branch));
            }
        }
        EXPECT_EQ(Sorted(run.attempts), Sorted(attempts));
    }
    ASSERT_EQ(run.boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        SCOPED_TRACE("box " + std::to_string(i + 1));
        ExpectBox(run.boxes[i], c.boxes[i], QString::fromStdString(path),
                  QString::fromStdString(junk), secrets);
    }
    EXPECT_FALSE(HoldsAny(run.output, secrets)) << "a password in the program's output";
}

namespace {

// What one branch shows, or how it ends the sweep, by where and how it is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Branches, ScenarioTest,
    ::testing::Values(
        ScenarioCase{
            .description = "embedded engine without host and a legacy NONE database, 5 and 10 only",
            .scene =
                [] {
                    IniBranch local = FixtureBranch(5, "Filial Local – Pão de Açúcar", "local");
                    local.server.reset(); // no SERVER, no PORT: the embedded engine opens it
                    local.port.reset();
                    return Scene{
                        .branches = {local,
                                     FixtureBranch(10, "Loja Antiga (legado) – Itaú", "legacy")}};
                },
            .rows = {"Filial Local – Pão de Açúcar | 00123 | Filial local – pão de queijo | 5,000",
                     "Loja Antiga (legado) – Itaú | 00123 | Açúcar União – 1 kg | 7,250"},
            .attempted = std::vector<int>{5, 10},
        },
        ScenarioCase{
            // Branches 5 to 10 answer long before branch 4: none of their
            // rows is shown, before the report or after.
            .description = "branch 4 far away and without the stock table ends the sweep",
            .scene =
                [] {
                    auto far = std::make_shared<DelayRelay>(Fixture().port,
                                                            std::chrono::milliseconds(200));
                    std::vector<IniBranch> branches = TenBranches();
                    branches[3] = FixtureBranch(4, kLojas[3], "no_table");
                    BehindRelay(branches, 4, *far);
                    return Scene{.branches = branches, .holds = {far}};
                },
            .rows = RowsOf({1, 2, 3}),
            .boxes = {StandardReport(QStringLiteral("SQL Error: "),
                                     {QStringLiteral("Table unknown"), QStringLiteral("ACADPROD"),
                                      QStringLiteral(". Error Code: -204. ")},
                                     4)},
            .attempted = std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
            .progress = 3,
            .currentRow = 2, // the last appended row; no move to the first
        },
        ScenarioCase{
            // A database whose ON CONNECT trigger refuses every connection
            // with a message in Windows-1252, and a server given as the IPv6
            // loopback.
            .description = "a server message in Windows-1252 and a server given as ::1",
            .scene =
                [] {
                    auto relay = std::make_shared<DelayRelay>(
                        Fixture().port, std::chrono::milliseconds(0), AF_INET6);
                    IniBranch ipv6 = FixtureBranch(3, "Filial IPv6", "b2");
                    ipv6.server = "::1";
                    ipv6.port = std::to_string(relay->Port());
                    return Scene{.branches = {FixtureBranch(1, "Filial Centro", "b1"),
                                              FixtureBranch(2, "Filial Bloqueada", "blocked"),
                                              ipv6},
                                 .holds = {relay}};
                },
            .rows = {"Filial Centro | 00123 | Café torrado e moído – 500 g | 1.234,567",
                     "Filial IPv6 | 00123 | Chocolate “Noir” 70% – 4,99 € | 2,500"},
            .boxes = {ConnectionBox(QStringLiteral("Falha o conectar\r\nSQL Error: exception 1 "
                                                   "E_LOJA Loja bloqueada: manutenção às 22h "),
                                    2)},
            .attempted = std::vector<int>{1, 2, 3},
        },
        ScenarioCase{
            .description = "no configuration file",
            .scene = [] { return Scene{.noFile = true}; },
            .attempted = std::vector<int>{},
            .currentRow = -1,
            .clientAsked = false,
        }),
    CaseName());

} // namespace
} // namespace vorn::test
