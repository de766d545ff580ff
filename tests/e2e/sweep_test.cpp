// The stock window's sweep over the private Firebird server, end to end in
// one process: a FILIAIS-01.ini in a folder of the test's own, the real
// window over the real branch visits and Firebird layer, every message box
// answered as a user would. What only the whole shows: the ten fixture
// branches' rows as the grid shows them, whole (the layer's reading, the
// sweep's cut to the columns and the model's formats together), no visit on
// the window's thread, and no password in anything the process prints. The
// order of rows, boxes and progress is the sweep's (tests/core), what each
// visit gives and its texts the Firebird layer's (tests/database), the boxes
// the window's (tests/ui).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/SweepRun.h"
#include "support/Fixture.h"
#include "support/Helpers.h"

namespace vorn::test {
namespace {

// Attempts run at once, so only which branches were contacted is fixed.
std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(SweepTest, TheTenBranchesShowAsTheGridShowsThemWithNoVisitOnTheWindowsThread) {
    // Given ten branches: their names and products cut to the columns, with
    // nulls, a missing product, a duplicate and both stock types among them;
    // the third on a port nothing listens on, the seventh with a wrong
    // password
    std::vector<IniBranch> branches = TenBranches();
    branches[2].port = std::to_string(ClosedLoopbackPort());
    branches[6].password = "Senha-Errada-Filial7-Q7x!";
    TempFolder folder;
    WriteFiliaisIni(folder.Path(), "01", branches);

    // When the sweep runs, every box answered with OK
    const SweepRun run =
        RunSweepWindow({.description = "ten branches", .configFolder = folder.Path()});

    // Then the grid shows the rows of the other eight as the user reads them,
    // and the two failures each had their connection error box
    const std::vector<std::string> rows = RowsOf({1, 2, 4, 5, 6, 8, 9, 10});
    EXPECT_EQ(Lines(run.rowsAtEnd), Lines(rows));
    std::vector<std::string> secrets{Fixture().password};
    for (const IniBranch& branch : branches)
        secrets.push_back(branch.password.value_or(""));
    ASSERT_EQ(run.boxes.size(), 2u);
    for (const BoxSeen& box : run.boxes) {
        EXPECT_EQ(box.objectName, QString::fromLatin1(kConnectionErrorBoxName));
        EXPECT_FALSE(HoldsAny(box.text.toStdString(), secrets)) << "a password in a box";
    }
    EXPECT_EQ(run.progress, 10);
    EXPECT_TRUE(run.windowVisible);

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
} // namespace vorn::test
