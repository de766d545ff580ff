// The stock window's sweep over the private Firebird server, end to end in
// one process: a FILIAIS-01.ini in a folder of the test's own, the real
// window, the real Firebird layer, every message box found and answered as a
// user would. Rows are compared as the grid shows them, whole.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

#include "support/CaseName.h"
#include "support/Fixture.h"
#include "e2e/SweepRun.h"
#include "ui/ErrorReport.h"
#include "ui/TfrmEstoqueFiliais.h"

namespace vorn::test {
namespace {

struct ExpectedBox {
    const char* objectName;
    QString title;
    QMessageBox::StandardButtons buttons;
    QString textStart;
    QString textEnd;               // "" : anything
    std::vector<QString> textHolds;
    std::string lastAttemptEnding; // the box follows the attempt on this database file
};

ExpectedBox ConnectionBox(QString textStart, std::string afterAttemptOn) {
    return {kConnectionErrorBoxName, QStringLiteral("Error"), QMessageBox::Ok, std::move(textStart),
            QString(), {}, std::move(afterAttemptOn)};
}

struct SweepCase {
    const char* description;
    // The configuration file's branches; not given: no file at all.
    std::function<std::vector<IniBranch>()> branches{};
    std::vector<std::string> rows{};
    std::vector<ExpectedBox> boxes{};
    std::vector<int> attempted{}; // branch numbers connected to, in order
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

    const SweepRun run = RunSweepWindow({.description = c.description, .configFolder = folder.Path()});

    EXPECT_EQ(Lines(run.rowsAtEnd), Lines(c.rows));
    EXPECT_EQ(Lines(run.rowsAppended), Lines(c.rows)) << "as appended";
    EXPECT_EQ(run.progress, c.progress);
    EXPECT_EQ(run.progressMax, 10);
    EXPECT_EQ(run.currentRow, c.currentRow);
    EXPECT_EQ(run.gridCurrentRow, c.currentRow);
    EXPECT_EQ(run.attempts, attempts);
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
            EXPECT_TRUE(seen.text.contains(part)) << part.toStdString() << " in " << seen.text.toStdString();
        EXPECT_TRUE(run.boxes[i].lastAttempt.ends_with(boxes[i].lastAttemptEnding))
            << run.boxes[i].lastAttempt;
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
            .boxes = {ConnectionBox(kUnreachableText, "/b3.fdb"), ConnectionBox(kUnreachableText, "/b7.fdb")},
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
                QStringLiteral("Falha o conectar\r\nSQL Error: Your user name and password are not "
                               "defined. Ask your database administrator to set up a Firebird login."),
                "/b2.fdb")},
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
                       "/no_table.fdb"}},
            .attempted = {1, 2, 3, 4},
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
    EXPECT_EQ(run.attempts, attempts) << "a branch visited after the close";
    EXPECT_EQ(run.boxes.size(), static_cast<std::size_t>(c.boxes));
    EXPECT_EQ(run.progress, c.progress);
    for (const BoxRecord& box : run.boxes)
        EXPECT_FALSE(HoldsAny(box.box.text.toStdString(), {Fixture().password}));
    EXPECT_FALSE(HoldsAny(run.output, {Fixture().password})) << "a password in the program's output";
}

INSTANTIATE_TEST_SUITE_P(
    Closing, CloseMidSweepTest,
    ::testing::Values(
        CloseCase{
            .description = "from a timer at the message point after branch 2",
            .branches = [] { return TenBranches(); },
            .closer =
                [](SweepRunOptions& options) {
                    options.onProgress = [](TfrmEstoqueFiliais& w, int position) {
                        if (position == 2)
                            QTimer::singleShot(0, &w, [&w] { w.close(); });
                    };
                },
            .rowsShown = RowsOf({1, 2}),
            .attempted = {1, 2},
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
            .attempted = {1, 2, 3},
            .boxes = 1,
            .progress = 2,
        },
        CloseCase{
            .description = "F1 pressed while branch 4 connects",
            .branches = [] { return TenBranches(); },
            .closer =
                [](SweepRunOptions& options) {
                    options.onConnect = [](TfrmEstoqueFiliais& w, const std::string& attempt) {
                        if (attempt.ends_with("/b4.fdb"))
                            QCoreApplication::postEvent(
                                &WindowComponent<QTableView>(w, "dbgEstoque"),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
                    };
                },
            .rowsShown = RowsOf({1, 2, 3}),
            .attempted = {1, 2, 3, 4},
            .progress = 3,
        }),
    CaseName());

} // namespace
} // namespace vorn::test
