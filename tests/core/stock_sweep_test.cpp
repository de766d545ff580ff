// The sweep, driven as start-up and the window drive it (Start with the
// configuration file's path and the product code, Show on the view), over
// fake branches the test lets answer in any order and a recording view: the
// sweep's order and failure rules in one table, then the file read once, the
// cuts, the bounds' texts, and closing at every point where a close can come.
// The window's and the end-to-end tests rely on these rules rather than
// restate them.
#include "core/sweep/StockSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/CaseName.h"
#include "support/FakeBranches.h"
#include "support/Helpers.h"
#include "support/RecordingView.h"

namespace vorn {
namespace {

using test::FakeBranch;
using test::FakeBranches;
using test::PrintTo;
using namespace std::chrono_literals;

// "progress from..to", to keep the expected logs short.
std::vector<std::string> Progress(int from, int to) {
    std::vector<std::string> lines;
    for (int n = from; n <= to; ++n)
        lines.push_back("progress " + std::to_string(n));
    return lines;
}

std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> lines;
    for (const std::vector<std::string>& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

// One sweep over fake branches, as the program runs one. Whatever still
// holds a worker at the end is released, and every thread must then end.
struct Sweep {
    explicit Sweep(const std::map<int, FakeBranch>& branches)
        : fakes(FakeBranches::ByNumber(branches)), configuration(*fakes) {}
    ~Sweep() {
        job->Cancel();
        fakes->Release();
        EXPECT_TRUE(job->WaitFinished(10s)) << "a thread of the sweep still runs";
    }
    void Start() { job->Start(configuration.Path(), 123); }
    void Show() { job->Show(view); }

    std::shared_ptr<FakeBranches> fakes;
    test::FakeConfiguration configuration;
    test::RecordingView view;
    std::unique_ptr<StockSweep> job = std::make_unique<StockSweep>(fakes);
};

const EstoqueRow kCaneta{"", 123, "Caneta", 2.5};
// Long enough for a visit that answers at once to have attached, however
// busy the machine.
constexpr VisitBounds kShortBounds{1s, 2s};
const std::string kReachText = "No answer from the server \"servidor2/3050\" within 1 second "
                               "(the Firebird client's ConnectionTimeout).";
const std::string kWholeText =
    "The server \"servidor2/3050\" did not finish the visit within 2 seconds (the limit on a "
    "whole visit: the larger of the Firebird client's ConnectionTimeout and 180 seconds).";

// What is shown of branches that answer in the reverse of their order.
struct TurnCase {
    const char* description;
    std::map<int, FakeBranch> branches;
    std::vector<std::string> log;
    // kShortBounds instead of ten minutes, and the visits not held: those
    // that answer do so at once.
    bool shortBounds = false;
};

class StockSweepTurnTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(StockSweepTurnTest, ShowsEachBranchAtItsTurnWhateverOrderTheyAnswerIn) {
    const TurnCase& c = GetParam();
    // Given the branches' visits held, and the sweep shown
    Sweep s(c.branches);
    if (c.shortBounds)
        s.fakes->SetBounds(kShortBounds);
    else
        s.fakes->Hold();
    s.Start();
    s.Show();
    // When they answer from the last to the first, nothing shows past the
    // unconfigured branches before the first configured one has answered
    const int first = c.branches.empty() ? 0 : c.branches.begin()->first;
    for (int n = kBranchCount; n >= 1; --n) {
        s.fakes->Open(n);
        const auto branch = c.branches.find(n);
        if (branch != c.branches.end() && !branch->second.stuck && !branch->second.stuckAttached) {
            ASSERT_TRUE(s.fakes->WaitForEvent("delivered " + std::to_string(n)));
        }
        s.view.RunPending();
        if (n > first && first != 0 && !c.shortBounds) {
            ASSERT_EQ(s.view.log, Progress(1, first - 1)) << "shown before branch " << first;
        }
    }
    // Then everything shows in branch order, up to the end or the error
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log, c.log);
    // And every visit was asked for its own branch and the product
    for (const FakeBranches::Request& request : s.fakes->Requests()) {
        EXPECT_EQ(request.settings.hostName, "servidor" + request.settings.database);
        EXPECT_EQ(request.codigoProduto, 123);
    }
    EXPECT_EQ(s.fakes->VisitCount(), c.branches.size()) << "every configured branch, at once";
}

INSTANTIATE_TEST_SUITE_P(
    Table, StockSweepTurnTest,
    ::testing::Values(
        TurnCase{"no branch configured: full progress and no row",
                 {},
                 Lines({Progress(1, 10), {"finished"}})},
        TurnCase{"rows and a connection error box",
                 {{1, {"Centro", "", "", kCaneta}},
                  {3, {"Norte", "SQL Error: refused", "", {}}},
                  {5, {"Sul", "", "", {"", 123, "Caneta", -1.0}}}},
                 Lines({{"row Centro|123|Caneta|2.5"},
                        Progress(1, 2),
                        {"box SQL Error: refused"},
                        Progress(3, 4),
                        {"row Sul|123|Caneta|-1"},
                        Progress(5, 10),
                        {"finished"}})},
        TurnCase{"any other error ends the sweep at its turn, later rows never show",
                 {{1, {"Um", "", "", kCaneta}},
                  {2, {"Dois", "", "", kCaneta}},
                  {4, {"Quatro", "", "SQL Error: Table unknown", {}}},
                  {5, {"Cinco", "", "", kCaneta}},
                  {10, {"Dez", "", "", kCaneta}}},
                 Lines({{"row Um|123|Caneta|2.5", "progress 1", "row Dois|123|Caneta|2.5"},
                        Progress(2, 3),
                        {"failed SQL Error: Table unknown"}})},
        TurnCase{"branch 10 alone",
                 {{10, {"Dez", "", "", kCaneta}}},
                 Lines({Progress(1, 9), {"row Dez|123|Caneta|2.5", "progress 10", "finished"}})},
        TurnCase{"a server silent before the attachment: its box once the reach bound passed",
                 {{1, {"Um", "", "", kCaneta}},
                  {2, {"Dois", "", "", kCaneta, true}},
                  {3, {"Tres", "", "", kCaneta}}},
                 Lines({{"row Um|123|Caneta|2.5", "progress 1", "box " + kReachText, "progress 2",
                         "row Tres|123|Caneta|2.5"},
                        Progress(3, 10),
                        {"finished"}}),
                 true},
        TurnCase{"a server silent once attached: its box once the whole-visit bound passed",
                 {{1, {"Um", "", "", kCaneta}},
                  {2, {"Dois", "", "", kCaneta, false, false, true}},
                  {3, {"Tres", "", "", kCaneta}}},
                 Lines({{"row Um|123|Caneta|2.5", "progress 1", "box " + kWholeText, "progress 2",
                         "row Tres|123|Caneta|2.5"},
                        Progress(3, 10),
                        {"finished"}}),
                 true}),
    test::CaseName());

TEST(StockSweepTest, AnAttachedVisitSlowerThanTheReachBoundShowsItsRow) {
    // Given branch 1 attached at once and answering only after the reach
    // bound has passed, well within the whole-visit bound
    Sweep s({{1, {"Um", "", "", kCaneta}}});
    s.fakes->SetBounds({1s, 10min});
    s.fakes->Hold();
    s.Start();
    s.Show();
    ASSERT_TRUE(s.fakes->WaitForVisits(1));
    std::this_thread::sleep_for(1500ms);
    s.fakes->Open(1);
    // Then its row shows: the reach bound ended with the attachment
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log, Lines({{"row Um|123|Caneta|2.5"}, Progress(1, 10), {"finished"}}));
}

TEST(StockSweepTest, AFileThatCannotBeReadEndsTheSweepAtBranchOneWithoutAVisit) {
    // Given a folder where the configuration file should be
    Sweep s({{1, {"Um", "", "", kCaneta}}});
    const test::TempFolder folder("vorn-not-a-file");
    s.job->Start(folder.Path(), 123);
    s.Show();
    EXPECT_TRUE(s.view.RunToTheEnd());
    ASSERT_EQ(s.view.log.size(), 1u);
    EXPECT_EQ(s.view.log.front().rfind("failed Unable to open file \"" + folder.Path() + "\": ", 0),
              0u)
        << s.view.log.front();
    EXPECT_EQ(s.fakes->VisitCount(), 0u);
    EXPECT_EQ(s.fakes->BoundsAsked(), 0) << "the bounds may load the client library";
}

TEST(StockSweepTest, NoFileIsNoBranchConfiguredAndTheBoundsAreNotAsked) {
    Sweep s({{1, {"Um", "", "", kCaneta}}});
    s.job->Start(std::nullopt, 123);
    s.Show();
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log, Lines({Progress(1, 10), {"finished"}}));
    EXPECT_EQ(s.fakes->BoundsAsked(), 0);
}

TEST(StockSweepTest, LaterRowsShowWhileAnEarlierBranchIsStillEndingItsVisit) {
    // Given branch 1's server silent once its row has been read: its commit
    // and detach never come back
    Sweep s({{1, {"Um", "", "", kCaneta, false, true}},
             {2, {"Dois", "", "", kCaneta}},
             {3, {"Tres", "", "", kCaneta}}});
    s.Start();
    s.Show();
    // Then every row shows and the sweep ends, with branch 1 still ending
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log, Lines({{"row Um|123|Caneta|2.5", "progress 1", "row Dois|123|Caneta|2.5",
                                  "progress 2", "row Tres|123|Caneta|2.5"},
                                 Progress(3, 10),
                                 {"finished"}}));
    EXPECT_TRUE(s.fakes->WaitForEvent("ending 1"));
    const std::vector<std::string> events = s.fakes->Events();
    EXPECT_EQ(std::find(events.begin(), events.end(), "ended 1"), events.end());
    EXPECT_FALSE(s.job->WaitFinished(100ms)) << "waited for a visit stuck in its end";
}

TEST(StockSweepTest, ShowsNothingBeforeItIsShownAndEverythingDueAtIt) {
    // Given every visit answered before the window shows the sweep
    Sweep s({{1, {"Um", "", "", kCaneta}}, {2, {"Dois", "refused", "", {}}}});
    s.Start();
    ASSERT_TRUE(s.job->WaitFinished(10s));
    s.view.RunPending();
    EXPECT_EQ(s.view.Posted(), 0) << "woken before it was shown";
    EXPECT_EQ(s.view.log, std::vector<std::string>{});
    // When it is shown, everything due shows at once, in order
    s.Show();
    const std::vector<std::string> all = Lines(
        {{"row Um|123|Caneta|2.5", "progress 1", "box refused"}, Progress(2, 10), {"finished"}});
    EXPECT_EQ(s.view.log, all);
    // And showing it again, or a late wake-up, shows nothing more
    s.Show();
    s.view.RunPending();
    EXPECT_EQ(s.view.log, all);
}

// The plan is read once, before any visit: a configuration file rewritten,
// replaced or deleted while the sweep runs changes nothing of what it shows.
struct FileChangeCase {
    const char* description;
    std::function<void(const std::string& path)> change;
};

// The file after a change: branch 2 under another name, branch 5 new.
void WriteChangedFile(const std::string& path) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "[VORNBASE2]\nNOME_LOJA=Nova Dois\nDATABASE=2\n[VORNBASE5]\nNOME_LOJA=Cinco\n"
           "DATABASE=5\n";
}

class StockSweepFileChangeTest : public ::testing::TestWithParam<FileChangeCase> {};

TEST_P(StockSweepFileChangeTest, EveryBranchFollowsTheFileAsItWasAtTheStart) {
    // Given branches 1 to 3 with rows, their visits held, and branch 1 shown
    Sweep s({{1, {"Um", "", "", kCaneta}},
             {2, {"Dois", "", "", kCaneta}},
             {3, {"Tres", "", "", kCaneta}}});
    s.fakes->Hold();
    s.Start();
    s.Show();
    s.fakes->Open(1);
    ASSERT_TRUE(s.fakes->WaitForEvent("delivered 1"));
    s.view.RunPending();
    ASSERT_EQ(s.view.log, (std::vector<std::string>{"row Um|123|Caneta|2.5", "progress 1"}));
    // When the file changes, and then the other branches answer
    GetParam().change(s.configuration.Path());
    s.fakes->Open(2);
    s.fakes->Open(3);
    // Then the rest shows as the file was at the start
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log, Lines({{"row Um|123|Caneta|2.5", "progress 1", "row Dois|123|Caneta|2.5",
                                  "progress 2", "row Tres|123|Caneta|2.5"},
                                 Progress(3, 10),
                                 {"finished"}}));
    EXPECT_EQ(s.fakes->VisitCount(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StockSweepFileChangeTest,
    ::testing::Values(
        FileChangeCase{"rewritten in place", WriteChangedFile},
        FileChangeCase{"replaced by renaming a new file over it",
                       [](const std::string& path) {
                           const std::filesystem::path file(path);
                           const std::filesystem::path staging = file.parent_path() / "staging.ini";
                           WriteChangedFile(staging.string());
                           std::filesystem::rename(staging, file);
                       }},
        FileChangeCase{"deleted", [](const std::string& path) { std::filesystem::remove(path); }}),
    test::CaseName());

// Rows are cut to the columns' capacities: LOJA 50 bytes, NOMEPRODUTO 70,
// never inside a character.
struct CutCase {
    const char* description;
    std::string loja;
    std::string nome;
    std::string shown; // the row's log line
};

class StockSweepCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(StockSweepCutTest, CutsTheRowToTheColumns) {
    const CutCase& c = GetParam();
    Sweep s({{1, {c.loja, "", "", {"", 7, c.nome, 1.0}}}});
    s.Start();
    s.Show();
    ASSERT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log.front(), "row " + c.shown + "|1");
}

const std::string k49(49, 'l');
const std::string k69(69, 'n');

INSTANTIATE_TEST_SUITE_P(Table, StockSweepCutTest,
                         ::testing::Values(CutCase{"both at their capacity", k49 + "L", k69 + "N",
                                                   k49 + "L|7|" + k69 + "N"},
                                           CutCase{"both a byte too long", k49 + "LX", k69 + "NX",
                                                   k49 + "L|7|" + k69 + "N"},
                                           CutCase{"a character across the last byte goes whole",
                                                   k49 + "\xC3\xA9", k69 + "\xC3\xA7\xC3\xA3",
                                                   k49 + "|7|" + k69}),
                         test::CaseName());

// The text of a visit that outlasted a bound names the server and the bound.
struct NoAnswerCase {
    const char* description;
    BranchConnectionSettings settings;
    BoundPassed passed;
    std::chrono::milliseconds bound;
    std::string expected;
};

class NoAnswerTextTest : public ::testing::TestWithParam<NoAnswerCase> {};

TEST_P(NoAnswerTextTest, NamesTheServerAndTheBound) {
    const NoAnswerCase& c = GetParam();
    EXPECT_EQ(NoAnswerText(c.settings, c.passed, c.bound), c.expected);
}

BranchConnectionSettings Server(std::string host, std::int32_t port, std::string database) {
    BranchConnectionSettings settings;
    settings.hostName = std::move(host);
    settings.port = port;
    settings.database = std::move(database);
    return settings;
}

const std::string kReach = " (the Firebird client's ConnectionTimeout).";

INSTANTIATE_TEST_SUITE_P(
    Table, NoAnswerTextTest,
    ::testing::Values(
        NoAnswerCase{"host and port, the default bound", Server("10.0.0.1", 3050, "/d/loja.fdb"),
                     BoundPassed::Reach, 180s,
                     "No answer from the server \"10.0.0.1/3050\" within 180 seconds" + kReach},
        NoAnswerCase{"host without a port", Server("srv", 0, "/d/loja.fdb"), BoundPassed::Reach,
                     30s, "No answer from the server \"srv\" within 30 seconds" + kReach},
        NoAnswerCase{"no host: the database", Server("", 3050, "/d/loja.fdb"), BoundPassed::Reach,
                     30s, "No answer from the server \"/d/loja.fdb\" within 30 seconds" + kReach},
        NoAnswerCase{"one second", Server("srv", 3050, "x"), BoundPassed::Reach, 1s,
                     "No answer from the server \"srv/3050\" within 1 second" + kReach},
        NoAnswerCase{"not whole seconds", Server("srv", 3050, "x"), BoundPassed::Reach, 1500ms,
                     "No answer from the server \"srv/3050\" within 1500 milliseconds" + kReach},
        NoAnswerCase{"the whole visit", Server("srv", 3050, "x"), BoundPassed::Whole, 180s,
                     "The server \"srv/3050\" did not finish the visit within 180 seconds (the "
                     "limit on a whole visit: the larger of the Firebird client's "
                     "ConnectionTimeout and 180 seconds)."}),
    test::CaseName());

// Closing the window, which cancels the sweep, at each point a close can come.
enum class CloseAt { BeforeStart, WhileBranch1Runs, InTheBox };

struct CloseCase {
    const char* description;
    CloseAt at;
    std::vector<std::string> log;
    std::size_t visited;
};

class StockSweepCloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(StockSweepCloseTest, ShowsNothingMoreAndNoWakeUpFollows) {
    const CloseCase& c = GetParam();
    // Given branch 1 with a row, 2 unreachable and 3 with a row, held
    Sweep s({{1, {"Um", "", "", kCaneta}},
             {2, {"Dois", "refused", "", {}}},
             {3, {"Tres", "", "", kCaneta}}});
    s.fakes->Hold();
    int posted = 0;
    s.view.inBox = [&] {
        if (c.at == CloseAt::InTheBox) {
            s.job->Cancel();
            posted = s.view.Posted();
        }
    };
    if (c.at == CloseAt::BeforeStart)
        s.job->Cancel();
    s.Start();
    s.Show();
    if (c.at == CloseAt::WhileBranch1Runs) {
        ASSERT_TRUE(s.fakes->WaitForVisits(3));
        s.job->Cancel();
    }
    if (c.at != CloseAt::InTheBox)
        posted = s.view.Posted();
    // When every branch answers after the close
    for (int n = 3; n >= 1; --n) {
        s.fakes->Open(n);
        if (c.at != CloseAt::BeforeStart) {
            ASSERT_TRUE(s.fakes->WaitForEvent("delivered " + std::to_string(n)));
        }
        s.view.RunPending();
    }
    ASSERT_TRUE(s.job->WaitFinished(10s));
    s.view.RunPending();
    // Then nothing more was shown, and no wake-up was posted
    EXPECT_EQ(s.view.log, c.log);
    EXPECT_EQ(s.view.Posted(), posted);
    EXPECT_EQ(s.fakes->VisitCount(), c.visited);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StockSweepCloseTest,
    ::testing::Values(
        CloseCase{"before the start: nothing is visited or shown", CloseAt::BeforeStart, {}, 0},
        CloseCase{"while branch 1 still runs", CloseAt::WhileBranch1Runs, {}, 3},
        CloseCase{"in the connection error box",
                  CloseAt::InTheBox,
                  {"row Um|123|Caneta|2.5", "progress 1", "box refused"},
                  3}),
    test::CaseName());

TEST(StockSweepTest, WakeUpsInsideTheBoxShowNothingUntilItIsDismissed) {
    // Given branch 1 unreachable and 2 with a row that only comes while
    // branch 1's box is open, whose own event loop runs the wake-ups
    Sweep s({{1, {"Um", "refused", "", {}}}, {2, {"Dois", "", "", kCaneta}}});
    s.fakes->Hold();
    s.fakes->Open(1);
    std::vector<std::string> inBox;
    s.view.inBox = [&] {
        const int posted = s.view.Posted();
        s.fakes->Open(2);
        ASSERT_TRUE(s.fakes->WaitForEvent("delivered 2"));
        // Told before its visit's delivery returned.
        EXPECT_GT(s.view.Posted(), posted);
        s.view.RunPending();
        inBox = s.view.log;
    };
    s.Start();
    s.Show();
    // Then nothing showed while the box was open, and all did after it
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(inBox, (std::vector<std::string>{"box refused"}));
    EXPECT_EQ(s.view.log, Lines({{"box refused", "progress 1", "row Dois|123|Caneta|2.5"},
                                 Progress(2, 10),
                                 {"finished"}}));
}

TEST(StockSweepTest, TheJobOutlivesNoneOfItsThreadsButTheOnesStuckInTheNetwork) {
    // Given a sweep whose branch 1 never answers, and the job destroyed
    auto fakes = FakeBranches::ByNumber({{1, {"Um", "", "", kCaneta, true}}});
    const test::FakeConfiguration configuration(*fakes);
    auto job = std::make_unique<StockSweep>(fakes);
    job->Start(configuration.Path(), 123);
    ASSERT_TRUE(fakes->WaitForVisits(1));
    const auto start = std::chrono::steady_clock::now();
    job.reset();
    // Then the destruction did not wait for it, and the visit, detached, ends
    // on its own with nowhere to deliver
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    fakes->Release();
    EXPECT_TRUE(fakes->WaitForEvent("ended 1"));
}

} // namespace
} // namespace vorn
