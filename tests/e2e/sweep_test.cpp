// The stock window's sweep over the private Firebird server, end to end in
// one process: a FILIAIS-01.ini in a folder of the test's own, the real
// window, the real Firebird layer, every message box found and answered as a
// user would. Rows are compared as the grid shows them, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "e2e/DelayRelay.h"
#include "e2e/SweepRun.h"
#include "support/CaseName.h"
#include "support/Fixture.h"
#include "ui/ErrorReport.h"
#include "ui/TfrmEstoqueFiliais.h"

namespace vorn::test {
namespace {

struct ExpectedBox {
    const char* objectName;
    QString title;
    QMessageBox::StandardButtons buttons;
    QString textStart;
    QString textEnd; // "" : anything
    std::vector<QString> textHolds;
    int branch = 0; // shown at this branch's turn: branches before it done
};

ExpectedBox ConnectionBox(QString textStart, int branch) {
    return {kConnectionErrorBoxName,
            QStringLiteral("Error"),
            QMessageBox::Ok,
            std::move(textStart),
            QString(),
            {},
            branch};
}

// Attempts run at once, so only which branches were contacted is fixed.
std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

struct SweepCase {
    const char* description;
    // The configuration file's branches; not given: no file at all.
    std::function<std::vector<IniBranch>()> branches{};
    std::vector<std::string> rows{};
    std::vector<ExpectedBox> boxes{};
    std::vector<int> attempted{}; // branch numbers connected to
    int progress = 10;
    int currentRow = 0; // -1: none
    bool clientLoaded = true;
};
using test::PrintTo;

class SweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepTest, ShowsTheRowsBoxesAndProgressAUserWouldSee) {
    const SweepCase& c = GetParam();
    TempFolder folder;
    std::vector<std::string> passwords{Fixture().password};
    std::vector<std::string> attempts;
    if (c.branches) {
        const std::vector<IniBranch> branches = c.branches();
        for (const IniBranch& branch : branches)
            passwords.push_back(branch.password.value_or(""));
        for (const int n : c.attempted) {
            for (const IniBranch& branch : branches) {
                if (branch.number == n)
                    attempts.push_back(ConnectionStringOf(branch));
            }
        }
        WriteFiliaisIni(folder.Path(), "01", branches);
    }

    const SweepRun run =
        RunSweepWindow({.description = c.description, .configFolder = folder.Path()});

    EXPECT_EQ(Lines(run.rowsAtEnd), Lines(c.rows));
    EXPECT_EQ(Lines(run.rowsAppended), Lines(c.rows)) << "as appended";
    EXPECT_EQ(run.progress, c.progress);
    EXPECT_EQ(run.progressMax, 10);
    EXPECT_EQ(run.currentRow, c.currentRow);
    EXPECT_EQ(run.gridCurrentRow, c.currentRow);
    EXPECT_EQ(Sorted(run.attempts), Sorted(attempts));
    EXPECT_EQ(run.attemptsOnWindowThread, 0) << "the window's thread waited in the client library";
    EXPECT_EQ(run.clientLoaded, c.clientLoaded);
    EXPECT_TRUE(run.windowVisible) << "the window stays open whatever the sweep met";
    EXPECT_FALSE(run.tableReleased);

    const std::vector<ExpectedBox>& boxes = c.boxes;
    ASSERT_EQ(run.boxes.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE("box " + std::to_string(i + 1));
        const BoxSeen& seen = run.boxes[i].box;
        EXPECT_EQ(seen.objectName, QString::fromLatin1(boxes[i].objectName));
        EXPECT_EQ(seen.title, boxes[i].title);
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.buttons, boxes[i].buttons);
        EXPECT_TRUE(seen.modal);
        EXPECT_TRUE(seen.text.startsWith(boxes[i].textStart)) << seen.text.toStdString();
        EXPECT_TRUE(seen.text.endsWith(boxes[i].textEnd)) << seen.text.toStdString();
        for (const QString& part : boxes[i].textHolds)
            EXPECT_TRUE(seen.text.contains(part))
                << part.toStdString() << " in " << seen.text.toStdString();
        EXPECT_EQ(run.boxes[i].progress, boxes[i].branch - 1) << "a box out of its branch's turn";
        EXPECT_FALSE(HoldsAny(seen.text.toStdString(), passwords)) << "a password in a box";
    }
    EXPECT_FALSE(HoldsAny(run.output, passwords)) << "a password in the program's output";
}

INSTANTIATE_TEST_SUITE_P(
    Branches, SweepTest,
    ::testing::Values(
        SweepCase{
            .description = "ten branches in order with cuts nulls duplicates and both stock types",
            .branches = [] { return TenBranches(); },
            .rows = RowsOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
            .attempted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        },
        SweepCase{
            .description = "embedded engine without host and a legacy NONE database, 5 and 10 only",
            .branches =
                [] {
                    IniBranch local = FixtureBranch(5, "Filial Local – Pão de Açúcar", "local");
                    local.server.reset(); // no SERVER, no PORT: the embedded engine opens it
                    local.port.reset();
                    return std::vector<IniBranch>{
                        local, FixtureBranch(10, "Loja Antiga (legado) – Itaú", "legacy")};
                },
            .rows = {"Filial Local – Pão de Açúcar | 00123 | Filial local – pão de queijo | 5,000",
                     "Loja Antiga (legado) – Itaú | 00123 | Açúcar União – 1 kg | 7,250"},
            .attempted = {5, 10},
        },
        SweepCase{
            .description = "branches 3 and 7 unreachable",
            .branches =
                [] {
                    std::vector<IniBranch> branches = TenBranches();
                    branches[2].port = std::to_string(ClosedLoopbackPort());
                    branches[6].port = std::to_string(ClosedLoopbackPort());
                    return branches;
                },
            .rows = RowsOf({1, 2, 4, 5, 6, 8, 9, 10}),
            .boxes = {ConnectionBox(kUnreachableText, 3), ConnectionBox(kUnreachableText, 7)},
            .attempted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        },
        SweepCase{
            .description = "a wrong password",
            .branches =
                [] {
                    std::vector<IniBranch> branches = TenBranches();
                    branches.resize(2);
                    branches[1].password = "Senha-Errada-Filial2-Q7x!";
                    return branches;
                },
            .rows = RowsOf({1}),
            .boxes = {ConnectionBox(
                QStringLiteral(
                    "Falha o conectar\r\nSQL Error: Your user name and password are not "
                    "defined. Ask your database administrator to set up a Firebird login."),
                2)},
            .attempted = {1, 2},
        },
        SweepCase{
            .description = "branch 4 without the stock table ends the sweep",
            .branches =
                [] {
                    std::vector<IniBranch> branches = TenBranches();
                    branches[3] = FixtureBranch(4, kLojas[3], "no_table");
                    // Any visit to 5..10 would show a connection error box.
                    for (int n = 5; n <= 10; ++n)
                        branches[n - 1].port = std::to_string(ClosedLoopbackPort());
                    return branches;
                },
            .rows = RowsOf({1, 2, 3}),
            .boxes = {{kStandardErrorReportName,
                       QStringLiteral("Vorn_Estoque.exe"),
                       QMessageBox::Ok | QMessageBox::Abort,
                       QStringLiteral("SQL Error: "),
                       kReportTail,
                       {QStringLiteral("Table unknown"), QStringLiteral("ACADPROD"),
                        QStringLiteral(". Error Code: -204. ")},
                       4}},
            .attempted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, // all at once; 5..10 never shown
            .progress = 3,
            .currentRow = 2, // the last appended row; no move to the first
        },
        SweepCase{
            .description = "no configuration file",
            .progress = 10,
            .currentRow = -1,
            .clientLoaded = false,
        }),
    CaseName());

// --- Branches at different speeds ------------------------------------------

// Branch `n` of `branches` reached through `relay` instead of straight.
void BehindRelay(std::vector<IniBranch>& branches, int n, const DelayRelay& relay) {
    branches[n - 1].server = "127.0.0.1";
    branches[n - 1].port = std::to_string(relay.Port());
}

TEST(SweepSpeedTest, ASlowFirstBranchKeepsEveryLaterRowAndTheProgressBehindIt) {
    // Given ten branches, the first one far away (a 200 ms round trip) and
    // the others near
    DelayRelay far(Fixture().port, std::chrono::milliseconds(200));
    std::vector<IniBranch> branches = TenBranches();
    BehindRelay(branches, 1, far);
    TempFolder folder;
    WriteFiliaisIni(folder.Path(), "01", branches);

    // When the sweep runs, noting how many rows the grid has at each step of
    // the progress bar
    std::vector<std::pair<int, int>> steps; // position, rows shown
    SweepRunOptions options{.description = "a slow first branch", .configFolder = folder.Path()};
    options.onProgress = [&](TfrmEstoqueFiliais& w, int position) {
        steps.emplace_back(position,
                           WindowComponent<EstoqueTableModel>(w, "dtsEstoque").rowCount());
    };
    const SweepRun run = RunSweepWindow(options);

    // Then the rows come in branch order, and the bar never passes a branch
    // whose row is not there
    EXPECT_EQ(Lines(run.rowsAppended), Lines(RowsOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})));
    std::vector<std::pair<int, int>> expected;
    for (int n = 1; n <= 10; ++n)
        expected.emplace_back(n, n);
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(run.currentRow, 0);
    EXPECT_TRUE(run.boxes.empty());
}

TEST(SweepSpeedTest, AnErrorAtASlowBranchShowsNoRowOfTheFasterLaterOnes) {
    // Given branch 4 without the stock table and far away, 5 to 10 near
    DelayRelay far(Fixture().port, std::chrono::milliseconds(200));
    std::vector<IniBranch> branches = TenBranches();
    branches[3] = FixtureBranch(4, kLojas[3], "no_table");
    BehindRelay(branches, 4, far);
    TempFolder folder;
    WriteFiliaisIni(folder.Path(), "01", branches);

    // When the sweep runs and the report is answered with OK, and the window
    // then lives on a while
    int rowsWhenReported = -1;
    SweepRunOptions options{.description = "an error at a slow branch",
                            .configFolder = folder.Path()};
    options.answer = [&](QMessageBox* box, TfrmEstoqueFiliais& w) {
        rowsWhenReported = WindowComponent<EstoqueTableModel>(w, "dtsEstoque").rowCount();
        box->button(QMessageBox::Ok)->click();
    };
    const SweepRun run = RunSweepWindow(options);

    // Then only branches 1 to 3 were ever shown, before the report and after
    EXPECT_EQ(rowsWhenReported, 3);
    EXPECT_EQ(Lines(run.rowsAppended), Lines(RowsOf({1, 2, 3})));
    EXPECT_EQ(Lines(run.rowsAtEnd), Lines(RowsOf({1, 2, 3})));
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].box.objectName, QString::fromLatin1(kStandardErrorReportName));
    EXPECT_TRUE(run.boxes[0].box.text.contains(QStringLiteral("Table unknown")));
    EXPECT_EQ(run.progress, 3);
    EXPECT_EQ(run.currentRow, 2);
}

// --- Closing the window while the sweep runs -------------------------------

struct CloseCase {
    const char* description;
    std::function<std::vector<IniBranch>()> branches{};
    // Sets the hook that closes the window.
    std::function<void(SweepRunOptions&)> closer{};
    std::vector<std::string> rowsShown{}; // appended before the close
    std::vector<int> attempted{};
    int boxes = 0;
    int progress = 0;
};

class CloseMidSweepTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseMidSweepTest, ReleasesTheTableAndTheSweepStopsWithoutTouchingIt) {
    const CloseCase& c = GetParam();
    TempFolder folder;
    const std::vector<IniBranch> branches = c.branches();
    WriteFiliaisIni(folder.Path(), "01", branches);
    std::vector<std::string> attempts;
    for (const int n : c.attempted)
        attempts.push_back(ConnectionStringOf(branches[n - 1]));
    SweepRunOptions options{.description = c.description, .configFolder = folder.Path()};
    c.closer(options);

    const SweepRun run = RunSweepWindow(options);

    EXPECT_TRUE(run.tableReleased);
    EXPECT_FALSE(run.windowVisible);
    EXPECT_GE(run.closedAtMs, 0);
    EXPECT_EQ(Lines(run.rowsAppended), Lines(c.rowsShown));
    EXPECT_EQ(Lines(run.rowsAtEnd), "") << "a released table shows no rows";
    EXPECT_EQ(Sorted(run.attempts), Sorted(attempts))
        << "every configured branch is visited at once";
    EXPECT_EQ(run.boxes.size(), static_cast<std::size_t>(c.boxes));
    EXPECT_EQ(run.progress, c.progress);
    for (const BoxRecord& box : run.boxes)
        EXPECT_FALSE(HoldsAny(box.box.text.toStdString(), {Fixture().password}));
    EXPECT_FALSE(HoldsAny(run.output, {Fixture().password}))
        << "a password in the program's output";
}

INSTANTIATE_TEST_SUITE_P(
    Closing, CloseMidSweepTest,
    ::testing::Values(CloseCase{
                          .description = "as branch 2 is shown",
                          .branches = [] { return TenBranches(); },
                          .closer =
                              [](SweepRunOptions& options) {
                                  options.onProgress = [](TfrmEstoqueFiliais& w, int position) {
                                      if (position == 2)
                                          w.close();
                                  };
                              },
                          .rowsShown = RowsOf({1, 2}),
                          .attempted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                          .progress = 2,
                      },
                      CloseCase{
                          .description = "inside the answerer of branch 3's connection error box",
                          .branches =
                              [] {
                                  std::vector<IniBranch> branches = TenBranches();
                                  branches[2].port = std::to_string(ClosedLoopbackPort());
                                  return branches;
                              },
                          .closer =
                              [](SweepRunOptions& options) {
                                  options.answer = [](QMessageBox* box, TfrmEstoqueFiliais& w) {
                                      w.close();
                                      box->button(QMessageBox::Ok)->click();
                                  };
                              },
                          .rowsShown = RowsOf({1, 2}),
                          .attempted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                          .boxes = 1,
                          .progress = 2,
                      },
                      CloseCase{
                          .description = "F1 pressed as branch 3 is shown",
                          .branches = [] { return TenBranches(); },
                          .closer =
                              [](SweepRunOptions& options) {
                                  options.onProgress = [](TfrmEstoqueFiliais& w, int position) {
                                      if (position == 3)
                                          QTest::keyClick(
                                              &WindowComponent<QTableView>(w, "dbgEstoque"),
                                              Qt::Key_F1);
                                  };
                              },
                          .rowsShown = RowsOf({1, 2, 3}),
                          .attempted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                          .progress = 3,
                      }),
    CaseName());

} // namespace
} // namespace vorn::test
