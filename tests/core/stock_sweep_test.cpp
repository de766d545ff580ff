// The sweep as the window shows it, over a scripted view and fake branches
// the test lets answer in any order: rows strictly in branch order, progress,
// the connection error box at its branch's turn, an error ending the sweep,
// and closing at every point where a close can come.
#include "core/sweep/StockSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/sweep/SweepPlan.h"
#include "core/text/Errors.h"
#include "support/CaseName.h"
#include "support/FakeBranches.h"
#include "support/TaskQueue.h"

namespace vorn {
namespace {

using test::FakeBranch;
using test::FakeBranches;
using test::PrintTo;
using namespace std::chrono_literals;

// The window's side: every call is logged in one line each ("row ...",
// "progress n", "box ...", "finished", and "error ..." for an error that
// left the sweep); tasks posted with RunSoon() wait for the test's thread to
// run them, as queued calls wait for the event loop.
class ScriptedView final : public SweepView {
  public:
    void AppendRow(const EstoqueRow& row) override {
        char stock[32];
        std::snprintf(stock, sizeof stock, "%g", row.ESTOQUE);
        log.push_back("row " + row.LOJA + "|" + std::to_string(row.CODPRODUTO) + "|" +
                      row.NOMEPRODUTO + "|" + stock);
    }
    void SetProgress(int position) override {
        log.push_back("progress " + std::to_string(position));
    }
    void ShowConnectionError(const std::string& message) override {
        log.push_back("box " + message);
        if (inBox)
            inBox();
    }
    void SweepFinished() override { log.push_back("finished"); }
    void RunSoon(std::function<void()> task) override { tasks_.Post(std::move(task)); }

    // Runs `action` as an event handler: an error that leaves it is logged.
    void Handle(const std::function<void()>& action) {
        try {
            action();
        } catch (const Error& error) {
            log.push_back(std::string("error ") + error.what());
        } catch (const std::exception& error) {
            log.push_back(std::string("unexpected error ") + error.what());
        }
    }
    // Runs the tasks posted so far.
    void RunPending() {
        tasks_.RunPending([this](const std::function<void()>& task) { Handle(task); });
    }
    // Runs tasks as they come until the sweep has finished or an error has
    // left it, at most ten seconds; true when it has.
    bool RunToTheEnd() {
        return tasks_.RunUntil([this] { return Ended(); }, std::chrono::steady_clock::now() + 10s,
                               [this](const std::function<void()>& task) { Handle(task); });
    }
    bool Ended() const {
        return !log.empty() && (log.back() == "finished" || log.back().starts_with("error "));
    }
    // Tasks posted so far.
    int Posted() { return tasks_.Posted(); }

    std::vector<std::string> log; // the test's thread only
    std::function<void()> inBox;  // runs while the box is open

  private:
    test::TaskQueue tasks_;
};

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

// One sweep over fake branches: the world, its visits, the view and the sweep,
// torn down in that order's reverse. Whatever still holds a worker is let go
// at the end.
struct Sweep {
    explicit Sweep(const std::map<int, FakeBranch>& branches)
        : world(FakeBranches::ByNumber(branches)) {}
    ~Sweep() {
        sweep.reset();
        world->Release();
        EXPECT_TRUE(visits.WaitFinished(10s)) << "a visit still runs";
    }
    void Start() {
        visits.Start(world->Plan());
        view.Handle([&] { sweep->Start(); });
    }

    std::shared_ptr<FakeBranches> world;
    BranchVisits visits{world};
    ScriptedView view;
    std::unique_ptr<StockSweep> sweep = std::make_unique<StockSweep>(visits, view);
};

const EstoqueRow kCaneta{"", 123, "Caneta", 2.5};

// What is shown of branches that answer in the reverse of their order.
struct TurnCase {
    const char* description;
    std::map<int, FakeBranch> branches;
    std::vector<std::string> log;
};

class StockSweepTurnTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(StockSweepTurnTest, ShowsEachBranchAtItsTurnWhateverOrderTheyAnswerIn) {
    const TurnCase& c = GetParam();
    // Given the branches' visits held, and the sweep started
    Sweep s(c.branches);
    s.world->Hold();
    s.Start();
    // When they answer from the last to the first, nothing shows past the
    // unconfigured branches before the first configured one has answered
    const int first = c.branches.empty() ? 0 : c.branches.begin()->first;
    for (int n = kBranchCount; n >= 1; --n) {
        s.world->Open(n);
        const auto branch = c.branches.find(n);
        if (branch != c.branches.end()) {
            ASSERT_TRUE(s.world->WaitForEvent("delivered " + std::to_string(n)));
        }
        s.view.RunPending();
        if (n > first && first != 0) {
            ASSERT_EQ(s.view.log, Progress(1, first - 1)) << "shown before branch " << first;
        }
    }
    // Then everything shows in branch order, up to the end or the error
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log, c.log);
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
                        {"error SQL Error: Table unknown"}})},
        TurnCase{"branch 10 alone",
                 {{10, {"Dez", "", "", kCaneta}}},
                 Lines({Progress(1, 9), {"row Dez|123|Caneta|2.5", "progress 10", "finished"}})}),
    test::CaseName());

TEST(StockSweepTest, BranchWithoutAnAnswerWithinTheBoundGetsTheBoxAtItsTurn) {
    // Given branch 2's server silent, and a bound of half a second
    Sweep s({{1, {"Um", "", "", kCaneta}},
             {2, {"Dois", "", "", kCaneta, true}},
             {3, {"Tres", "", "", kCaneta}}});
    s.world->SetBound(500ms);
    s.Start();
    // Then branch 2 gets its box once the bound has passed, and the sweep goes on
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log, Lines({{"row Um|123|Caneta|2.5", "progress 1",
                                  "box No answer from the server \"servidor2/3050\" within 500 "
                                  "milliseconds (the Firebird client's ConnectionTimeout).",
                                  "progress 2", "row Tres|123|Caneta|2.5"},
                                 Progress(3, 10),
                                 {"finished"}}));
}

TEST(StockSweepTest, PlanErrorEndsTheSweepAtBranchOneWithoutAVisit) {
    Sweep s({{1, {"Um", "", "", kCaneta}}});
    SweepPlan plan = s.world->Plan();
    plan.branches.clear();
    plan.error = "Unable to open file \"FILIAIS-01.ini\": Permission denied";
    s.visits.Start(plan);
    s.view.Handle([&] { s.sweep->Start(); });
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log, (std::vector<std::string>{
                              "error Unable to open file \"FILIAIS-01.ini\": Permission denied"}));
    EXPECT_EQ(s.world->VisitCount(), 0u);
}

TEST(StockSweepTest, LaterRowsShowWhileAnEarlierBranchIsStillEndingItsVisit) {
    // Given branch 1's server silent once its row has been read: its commit
    // and detach never come back
    Sweep s({{1, {"Um", "", "", kCaneta, false, true}},
             {2, {"Dois", "", "", kCaneta}},
             {3, {"Tres", "", "", kCaneta}}});
    s.Start();
    // Then every row shows and the sweep ends, with branch 1 still ending
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(s.view.log, Lines({{"row Um|123|Caneta|2.5", "progress 1", "row Dois|123|Caneta|2.5",
                                  "progress 2", "row Tres|123|Caneta|2.5"},
                                 Progress(3, 10),
                                 {"finished"}}));
    EXPECT_TRUE(s.world->WaitForEvent("ending 1"));
    const std::vector<std::string> events = s.world->Events();
    EXPECT_EQ(std::find(events.begin(), events.end(), "ended 1"), events.end());
}

TEST(StockSweepTest, ShowsNothingBeforeItsStartAndEverythingDueAtIt) {
    // Given every visit answered before the sweep starts
    Sweep s({{1, {"Um", "", "", kCaneta}}, {2, {"Dois", "refused", "", {}}}});
    s.visits.Start(s.world->Plan());
    ASSERT_TRUE(s.visits.WaitFinished(10s));
    s.view.RunPending();
    EXPECT_EQ(s.view.Posted(), 0) << "woken before the start";
    EXPECT_EQ(s.view.log, std::vector<std::string>{});
    // When it starts, everything due shows at once, in order
    s.view.Handle([&] { s.sweep->Start(); });
    const std::vector<std::string> all = Lines(
        {{"row Um|123|Caneta|2.5", "progress 1", "box refused"}, Progress(2, 10), {"finished"}});
    EXPECT_EQ(s.view.log, all);
    // And starting again, or a late wake-up, shows nothing more
    s.view.Handle([&] { s.sweep->Start(); });
    s.view.RunPending();
    EXPECT_EQ(s.view.log, all);
}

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
    s.world->Hold();
    int posted = 0;
    s.view.inBox = [&] {
        if (c.at == CloseAt::InTheBox) {
            s.sweep->Cancel();
            posted = s.view.Posted();
        }
    };
    if (c.at == CloseAt::BeforeStart)
        s.sweep->Cancel();
    s.Start();
    if (c.at == CloseAt::WhileBranch1Runs) {
        ASSERT_TRUE(s.world->WaitForVisits(3));
        s.sweep->Cancel();
    }
    if (c.at != CloseAt::InTheBox)
        posted = s.view.Posted();
    // When every branch answers after the close
    for (int n = 3; n >= 1; --n) {
        s.world->Open(n);
        if (c.at != CloseAt::BeforeStart) {
            ASSERT_TRUE(s.world->WaitForEvent("delivered " + std::to_string(n)));
        }
        s.view.RunPending();
    }
    ASSERT_TRUE(s.visits.WaitFinished(10s));
    s.view.RunPending();
    // Then nothing more was shown, and no wake-up was posted
    EXPECT_EQ(s.view.log, c.log);
    EXPECT_EQ(s.view.Posted(), posted);
    EXPECT_EQ(s.world->VisitCount(), c.visited);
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
    s.world->Hold();
    s.world->Open(1);
    std::vector<std::string> inBox;
    s.view.inBox = [&] {
        const int posted = s.view.Posted();
        s.world->Open(2);
        ASSERT_TRUE(s.world->WaitForEvent("delivered 2"));
        // Told before its visit's delivery returned.
        EXPECT_GT(s.view.Posted(), posted);
        s.view.RunPending();
        inBox = s.view.log;
    };
    s.Start();
    // Then nothing showed while the box was open, and all did after it
    EXPECT_TRUE(s.view.RunToTheEnd());
    EXPECT_EQ(inBox, (std::vector<std::string>{"box refused"}));
    EXPECT_EQ(s.view.log, Lines({{"box refused", "progress 1", "row Dois|123|Caneta|2.5"},
                                 Progress(2, 10),
                                 {"finished"}}));
}

} // namespace
} // namespace vorn
