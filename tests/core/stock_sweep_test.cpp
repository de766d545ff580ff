// The sweep over a scripted host and fake visits that the test lets finish in
// any order: every visit under way at once, results shown in
// branch order, failure rules and closing the window mid-run.
#include "core/sweep/StockSweep.h"

#include "core/text/Errors.h"
#include "support/FakeBranches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using vorn::BranchConnectionSettings;
using vorn::EstoqueRow;
using vorn::ResultTable;
using vorn::VisitResult;
using namespace std::chrono_literals;

using World = vorn::test::FakeBranches;
using vorn::test::FakeBranch;
using vorn::test::threadExitCodeRuns;

// The visit over the fake branches; the branch is told by the database
// setting, as ConfigurarFilial puts it in. Copying it fails once
// `copiesLeft` copies have been made (no thread could be started for it).
struct FakeVisit {
    World* world;
    std::shared_ptr<int> copiesLeft = std::make_shared<int>(-1); // -1: never fails

    FakeVisit(World& w) : world(&w) {}
    FakeVisit(const FakeVisit& other) : world(other.world), copiesLeft(other.copiesLeft) {
        if (*copiesLeft == 0)
            throw std::runtime_error("out of handles");
        if (*copiesLeft > 0)
            --*copiesLeft;
    }
    FakeVisit& operator=(const FakeVisit&) = delete;

    VisitResult operator()(const BranchConnectionSettings& settings,
                           std::int32_t codigoProduto) const {
        return world->Visit(settings, codigoProduto);
    }
};

// The window's side, its view and its plan: every call is logged; only the
// test's thread calls it.
class ScriptedHost : public vorn::SweepView, public vorn::SweepPlanSource {
  public:
    explicit ScriptedHost(World& world) : world(world) { table->Open(); }

    bool IsOpen() override { return table != nullptr; }
    void AppendRow(const EstoqueRow& row) override { table->AppendRow(row); }
    void SetProgress(int position) override {
        progress = position;
        log.push_back("progress " + std::to_string(position));
    }
    void ProcessMessages() {
        log.push_back("pump");
        if (closeAtPump && ++pumps == closeAtPump)
            table.reset(); // the window's close handler releasing bufEstoque
    }
    void ShowConnectionError(int n, const std::string& message) override {
        log.push_back("box " + std::to_string(n) + " " + message);
        if (closeInBox)
            table.reset();
    }
    // Each read is told apart by its number, which ConfigurarFilial notes.
    vorn::IniFile ReadConfiguration() override {
        ++reads;
        if (readError)
            throw vorn::FileOpenError("Unable to open file");
        if (closeWhileReading)
            table.reset(); // the window closed while the file was read
        return vorn::IniFile::Parse("[READ]\nNUMBER=" + std::to_string(reads) + "\n");
    }
    std::optional<vorn::ConfiguredBranch>
    ConfigurarFilial(int n, const vorn::IniFile& configuration) override {
        log.push_back("configure " + std::to_string(n));
        readsSeen += configuration.ReadString("READ", "NUMBER", "?");
        if (n == failConfigureAt)
            throw vorn::FileOpenError("Unable to open file");
        if (!world.Configured(n))
            return std::nullopt;
        vorn::ConfiguredBranch branch;
        branch.settings.Database = std::to_string(n);
        branch.settings.Password = "segredo";
        branch.nomeLoja = world.Branch(n).nome;
        ProcessMessages();
        return branch;
    }

    World& world;
    std::unique_ptr<ResultTable> table = std::make_unique<ResultTable>();
    std::vector<std::string> log;
    int progress = 0; // as the window sets it before the sweep
    int pumps = 0;
    int closeAtPump = 0;
    bool closeInBox = false;
    int failConfigureAt = 0;
    int reads = 0;
    std::string readsSeen; // by each ConfigurarFilial call in turn
    bool readError = false;
    bool closeWhileReading = false;
};

// The sweep for product 123 over `world`'s visits.
std::unique_ptr<vorn::StockSweep> Sweep(
    ScriptedHost& host, std::function<void()> wake = [] {}) {
    return std::make_unique<vorn::StockSweep>(host, FakeVisit(host.world), 123, std::move(wake));
}

// Whether it ran to its end.
bool RunSweep(ScriptedHost& host) {
    return vorn::RunStockSweep(host, host, FakeVisit(host.world), 123);
}

std::vector<std::string> Rows(const ResultTable& table) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < table.RowCount(); ++i) {
        const EstoqueRow& r = table.Row(i);
        rows.push_back(r.LOJA + "|" + std::to_string(r.CODPRODUTO) + "|" + r.NOMEPRODUTO + "|" +
                       std::to_string(r.ESTOQUE));
    }
    return rows;
}

// The log from the first entry starting with `from` on.
std::vector<std::string> LogFrom(const std::vector<std::string>& log, const std::string& from) {
    auto start = std::find_if(log.begin(), log.end(),
                              [&](const std::string& e) { return e.rfind(from, 0) == 0; });
    return {start, log.end()};
}

// Lets branch n finish and consumes what is due, as the window's queued call
// would; whether that ran the sweep to its end.
bool Finish(World& world, vorn::StockSweep& sweep, int n) {
    world.Open(n);
    EXPECT_TRUE(sweep.WaitForVisit(10s)) << "branch " << n << " never finished";
    return sweep.Consume();
}

TEST(StockSweep, visitsAllBranchesAtOnceAndShowsThemInBranchOrder) {
    // Given branches 1 and 5 reachable, 3 unreachable, all held at their connect
    World world({{1, {"Centro", "", "", {"", 123, "Caneta", 2.5}}},
                 {3, {"Norte", "SQL Error: refused", "", {}}},
                 {5, {"Sul", "", "", {"", 123, "Caneta", -1.0}}}});
    world.Hold();
    ScriptedHost host(world);
    const auto owned = Sweep(host);
    vorn::StockSweep& sweep = *owned;

    // When the sweep starts
    EXPECT_FALSE(sweep.Start(host));
    // Then the plan is read first, and every configured branch connects at once
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "configure 1", "pump", "configure 2", "configure 3", "pump",
                            "configure 4", "configure 5", "pump", "configure 6", "configure 7",
                            "configure 8", "configure 9", "configure 10"}));
    ASSERT_TRUE(world.WaitForVisits(3));

    // When the later branches finish first, nothing is shown
    EXPECT_FALSE(Finish(world, sweep, 5));
    EXPECT_FALSE(Finish(world, sweep, 3));
    EXPECT_EQ(host.table->RowCount(), 0u);
    EXPECT_EQ(host.progress, 0) << "progress past an unfinished branch";
    EXPECT_FALSE(sweep.Ended());

    // When branch 1 finishes, everything is shown in branch order, to the end
    EXPECT_TRUE(Finish(world, sweep, 1));
    EXPECT_EQ(LogFrom(host.log, "progress 1"),
              (std::vector<std::string>{"progress 1", "progress 2", "box 3 SQL Error: refused",
                                        "progress 3", "progress 4", "progress 5", "progress 6",
                                        "progress 7", "progress 8", "progress 9", "progress 10"}));
    EXPECT_EQ(Rows(*host.table),
              (std::vector<std::string>{"Centro|123|Caneta|2.500000", "Sul|123|Caneta|-1.000000"}));
    EXPECT_TRUE(sweep.Ended());
    // And every visit got its branch's settings
    ASSERT_TRUE(sweep.WaitForVisits(10s));
    const std::vector<std::string> events = world.Events();
    for (const char* visited : {"visited 1 segredo", "visited 3 segredo", "visited 5 segredo"})
        EXPECT_NE(std::find(events.begin(), events.end(), visited), events.end()) << visited;
}

TEST(StockSweep, noConfiguredBranchGivesNoRowAndFullProgress) {
    World world;
    ScriptedHost host(world);
    EXPECT_TRUE(RunSweep(host));
    EXPECT_EQ(host.table->RowCount(), 0u);
    EXPECT_EQ(host.progress, 10);
    EXPECT_EQ(world.VisitCount(), 0u);
}

TEST(StockSweep, otherErrorEndsTheSweepThereAndNoLaterRowIsEverShown) {
    // Given branches 1..10 configured and branch 4 without the table, where
    // the later branches finish first
    std::map<int, FakeBranch> branches;
    for (int n = 1; n <= 10; ++n)
        branches[n] = {"Loja " + std::to_string(n), "", "", {"", 123, "X", 1.0}};
    branches[4].openError = "SQL Error: Table unknown";
    World world(branches);
    world.Hold();
    ScriptedHost host(world);
    const auto owned = Sweep(host);
    vorn::StockSweep& sweep = *owned;
    (void)sweep.Start(host);
    ASSERT_TRUE(world.WaitForVisits(10));
    for (int n = 10; n >= 5; --n)
        EXPECT_FALSE(Finish(world, sweep, n));
    EXPECT_EQ(host.table->RowCount(), 0u);

    // When branch 4 and then 1..3 finish, the error leaves the sweep
    world.Open(4);
    world.Open(3);
    world.Open(2);
    world.Open(1);
    ASSERT_TRUE(sweep.WaitForVisits(10s));
    try {
        sweep.Consume();
        FAIL() << "the error must leave the sweep";
    } catch (const vorn::Error& e) {
        EXPECT_STREQ(e.what(), "SQL Error: Table unknown");
    }
    // Then rows 1..3 stay, the current row stays on the last one, progress at 3
    EXPECT_EQ(Rows(*host.table),
              (std::vector<std::string>{"Loja 1|123|X|1.000000", "Loja 2|123|X|1.000000",
                                        "Loja 3|123|X|1.000000"}));
    EXPECT_EQ(host.table->CurrentRow(), 2u);
    EXPECT_EQ(host.progress, 3);
    EXPECT_TRUE(sweep.Ended());
    // And a later wake-up shows nothing more
    EXPECT_NO_THROW(sweep.Consume());
    EXPECT_EQ(host.table->RowCount(), 3u);
    EXPECT_EQ(host.progress, 3);
}

TEST(StockSweep, unreadableConfigurationEndsTheSweepAtItsBranchAfterTheEarlierRows) {
    // Given branches 1 and 2 configured and the file failing at branch 3
    World world({{1, {"A", "", "", {"", 1, "P", 1.0}}},
                 {2, {"B", "", "", {"", 2, "Q", 2.0}}},
                 {5, {"C", "", "", {"", 5, "R", 5.0}}}});
    ScriptedHost host(world);
    host.failConfigureAt = 3;
    // When the sweep runs, the error leaves it at branch 3's turn
    EXPECT_THROW(RunSweep(host), vorn::FileOpenError);
    // Then branches 1 and 2 were shown, nothing was read or visited after 3
    EXPECT_EQ(Rows(*host.table), (std::vector<std::string>{"A|1|P|1.000000", "B|2|Q|2.000000"}));
    EXPECT_EQ(host.progress, 2);
    EXPECT_EQ(world.VisitCount(), 2u);
    EXPECT_EQ(std::find(host.log.begin(), host.log.end(), "configure 4"), host.log.end());
}

TEST(StockSweep, readsTheConfigurationOnceForAllTenBranches) {
    World world({{2, {"A", "", "", {"", 1, "P", 1.0}}}, {7, {"B", "", "", {"", 2, "Q", 2.0}}}});
    ScriptedHost host(world);
    RunSweep(host);
    EXPECT_EQ(host.reads, 1);
    EXPECT_EQ(host.readsSeen, "1111111111");
    EXPECT_EQ(Rows(*host.table), (std::vector<std::string>{"A|1|P|1.000000", "B|2|Q|2.000000"}));
}

TEST(StockSweep, configurationThatCannotBeReadEndsTheSweepBeforeAnyBranch) {
    World world({{1, {"A", "", "", {"", 1, "P", 1.0}}}});
    ScriptedHost host(world);
    host.readError = true;
    EXPECT_THROW(RunSweep(host), vorn::FileOpenError);
    EXPECT_EQ(host.table->RowCount(), 0u);
    EXPECT_EQ(host.progress, 0);
    EXPECT_EQ(world.VisitCount(), 0u);
    EXPECT_EQ(std::find(host.log.begin(), host.log.end(), "configure 1"), host.log.end());
}

TEST(StockSweep, visitThatCannotBeStartedEndsTheSweepAtItsBranchAndStartsNoLaterOne) {
    for (const int failAt : {3, 2}) {
        // Given branches 1..3, no thread to be had for branch `failAt`'s visit
        World world({{1, {"A", "", "", {"", 1, "P", 1.0}}},
                     {2, {"B", "", "", {"", 2, "Q", 2.0}}},
                     {3, {"C", "", "", {"", 3, "R", 3.0}}}});
        ScriptedHost host(world);
        FakeVisit visit(world);
        vorn::StockSweep sweep(host, visit, 123, [] {});
        *visit.copiesLeft = failAt - 1; // one copy for each visit started
        // When the sweep runs, that error leaves it at that branch's turn
        try {
            (void)sweep.Start(host);
            while (!sweep.Ended()) {
                (void)sweep.WaitForVisit(1s);
                sweep.Consume();
            }
            ADD_FAILURE() << "the error must leave the sweep at " << failAt;
        } catch (const vorn::Error& e) {
            EXPECT_STREQ(e.what(), "out of handles");
        }
        // Then the branches before it were shown, and no later one contacted
        std::vector<std::string> expected = {"A|1|P|1.000000", "B|2|Q|2.000000"};
        expected.resize(static_cast<std::size_t>(failAt - 1));
        EXPECT_EQ(Rows(*host.table), expected) << failAt;
        EXPECT_EQ(host.progress, failAt - 1);
        EXPECT_TRUE(sweep.WaitForVisits(10s));
        EXPECT_EQ(world.VisitCount(), static_cast<std::size_t>(failAt - 1)) << failAt;
    }
}

TEST(StockSweep, noWorkerThreadIsStillEndingOnceNoVisitRunsOrTheSweepIsGone) {
    // Ways of ending after the visits have posted: the program's exit asks
    // whether any visit still runs; a sweep without an event loop is
    // destroyed at its end.
    const std::pair<const char*, std::function<void(ScriptedHost&)>> ends[] = {
        {"WaitForVisits said none runs",
         [](ScriptedHost& host) {
             const auto sweep = Sweep(host);
             (void)sweep->Start(host);
             ASSERT_TRUE(sweep->WaitForVisits(10s));
         }},
        {"the finished sweep was destroyed", [](ScriptedHost& host) { RunSweep(host); }},
    };
    for (const auto& [description, end] : ends) {
        // Given two branches whose workers' threads run code at their exit
        World world({{1, {"A", "", "", {"", 1, "P", 1.0}}}, {2, {"B", "refused", "", {}}}});
        world.PlantThreadExitCode();
        ScriptedHost host(world);
        const int before = threadExitCodeRuns.load();
        // When the sweep ends that way
        end(host);
        // Then both threads have ended, their exit code run: a normal process
        // exit from here runs no static destructor under a worker
        EXPECT_EQ(threadExitCodeRuns.load() - before, 2) << description;
        EXPECT_EQ(world.VisitCount(), 2u) << description;
    }
}

TEST(StockSweep, destroyingTheSweepDoesNotWaitForAVisitStillRunning) {
    // Given branch 1's visit held at its connect
    World world({{1, {"A", "", "", {"", 1, "P", 1.0}}}});
    world.Hold();
    ScriptedHost host(world);
    const auto start = std::chrono::steady_clock::now();
    {
        const auto owned = Sweep(host);
        vorn::StockSweep& sweep = *owned;
        (void)sweep.Start(host);
        ASSERT_TRUE(world.WaitForVisits(1));
        EXPECT_FALSE(sweep.WaitForVisits(50ms));
        // When the window closes and the sweep is destroyed
        host.table.reset();
        sweep.End();
    }
    // Then it did not wait for the visit (the held connect lets go after 10 s)
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // And the visit, let go, still ends cleanly on its own
    world.Open(1);
    EXPECT_TRUE(world.WaitForEvent("visited 1 segredo", 1));
    EXPECT_EQ(host.table, nullptr);
}

// A branch's row is shown as soon as it has been read; ending its
// attachment follows on the worker, and a failure to end it is an error at
// the next branch number's turn, where one connection reused branch after
// branch would have been disconnected.
struct EndCase {
    const char* description;
    std::vector<int> configured;
    int endFailsAt = 0;
    int failConfigureAt = 0;
    std::size_t rows = 0;
    int progress = 0;
};

class StockSweepEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(StockSweepEnd, failedEndIsTheErrorThatEndsTheSweepAtTheNextBranchNumber) {
    const EndCase& c = GetParam();
    std::map<int, FakeBranch> branches;
    for (int n : c.configured)
        branches[n] = {"Loja " + std::to_string(n), "", "", {"", n, "X", 1.0}};
    World world(branches);
    world.FailEnd(c.endFailsAt, "SQL Error: connection lost. Error Code: -902.");
    ScriptedHost host(world);
    host.failConfigureAt = c.failConfigureAt;
    const auto owned = Sweep(host);
    vorn::StockSweep& sweep = *owned;
    try {
        (void)sweep.Start(host);
        while (!sweep.Ended()) {
            (void)sweep.WaitForVisit(1s);
            (void)sweep.Consume();
        }
        ADD_FAILURE() << "the failed end must leave the sweep";
    } catch (const vorn::Error& e) {
        EXPECT_STREQ(e.what(), "SQL Error: connection lost. Error Code: -902.");
    }
    // The later branches' visits use the world: none may outlive it.
    ASSERT_TRUE(sweep.WaitForVisits(10s));
    EXPECT_EQ(host.table->RowCount(), c.rows);
    EXPECT_EQ(host.table->CurrentRow(), c.rows - 1) << "the first row was made current";
    EXPECT_EQ(host.progress, c.progress);
    EXPECT_TRUE(world.WaitForEvent("ended " + std::to_string(c.endFailsAt), 1));
}

INSTANTIATE_TEST_SUITE_P(
    AtEachTurn, StockSweepEnd,
    ::testing::Values(EndCase{"at the next configured branch", {1, 2, 3}, 2, 0, 2, 2},
                      EndCase{"at an unconfigured next branch", {1, 5, 9}, 5, 0, 2, 5},
                      EndCase{"after the last configured branch", {1, 8}, 8, 0, 2, 8},
                      EndCase{"after branch 10's row", {4, 10}, 10, 0, 2, 10},
                      EndCase{
                          "before the next branch's configuration error", {1, 2, 4}, 2, 3, 2, 2}),
    [](const auto& info) {
        std::string name = info.param.description;
        std::replace(name.begin(), name.end(), ' ', '_');
        name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
        return name;
    });

TEST(StockSweep, rowIsShownBeforeItsAttachmentIsEndedAndTheNextRowAfter) {
    // Given branches 1 and 2, whose attachments' ends are held
    World world({{1, {"A", "", "", {"", 1, "P", 1.0}}}, {2, {"B", "", "", {"", 2, "Q", 2.0}}}});
    std::mutex mutex;
    std::condition_variable changed;
    int ending = 0;
    bool release = false;
    world.onEnd = [&](const std::string&) {
        std::unique_lock lock(mutex);
        ++ending;
        changed.notify_all();
        changed.wait_for(lock, 10s, [&] { return release; });
    };
    ScriptedHost host(world);
    const auto owned = Sweep(host);
    vorn::StockSweep& sweep = *owned;
    (void)sweep.Start(host);
    {
        // Each worker ends its attachment only once its row has been handed over.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return ending == 2; }));
    }

    // When what has been handed over is shown, with both ends still held
    EXPECT_FALSE(sweep.Consume());
    // Then branch 1's row is shown, but branch 2's waits for branch 1's end
    EXPECT_EQ(Rows(*host.table), (std::vector<std::string>{"A|1|P|1.000000"}));
    EXPECT_EQ(host.progress, 1);
    EXPECT_FALSE(sweep.Ended());

    // When the ends are let through, the sweep runs to its end
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(sweep.WaitForVisits(10s));
    EXPECT_TRUE(sweep.Consume());
    EXPECT_EQ(Rows(*host.table), (std::vector<std::string>{"A|1|P|1.000000", "B|2|Q|2.000000"}));
    EXPECT_EQ(host.progress, 10);
    const std::vector<std::string> events = world.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "ended 1"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "ended 2"), 1);
}

TEST(StockSweep, begunVisitsShowNothingUntilTheSweepStarts) {
    // Given branches 1 and 2, both finished before the sweep is started
    World world({{1, {"A", "", "", {"", 1, "P", 1.0}}}, {2, {"B", "refused", "", {}}}});
    ScriptedHost host(world);
    const auto owned = Sweep(host);
    vorn::StockSweep& sweep = *owned;
    sweep.Begin(host);
    ASSERT_TRUE(sweep.WaitForVisits(10s));
    // When wake-ups come before the start, nothing is shown
    EXPECT_FALSE(sweep.Consume());
    EXPECT_EQ(host.table->RowCount(), 0u);
    EXPECT_EQ(LogFrom(host.log, "progress"), std::vector<std::string>{});
    // When it starts, the plan is not read again and all is shown in order
    const std::size_t logged = host.log.size();
    EXPECT_TRUE(sweep.Start(host));
    EXPECT_EQ(host.reads, 1);
    EXPECT_EQ(std::vector<std::string>(host.log.begin() + static_cast<std::ptrdiff_t>(logged),
                                       host.log.begin() + static_cast<std::ptrdiff_t>(logged) + 3),
              (std::vector<std::string>{"progress 1", "box 2 refused", "progress 2"}));
    EXPECT_EQ(Rows(*host.table), (std::vector<std::string>{"A|1|P|1.000000"}));
    EXPECT_EQ(host.progress, 10);
}

TEST(StockSweep, visitsBegunWithoutAViewWakeItWhenAttachedAndShowInOrder) {
    // Given visits begun before there is a view, all finished
    World world({{1, {"A", "", "", {"", 1, "P", 1.0}}}, {3, {"C", "", "", {"", 3, "R", 3.0}}}});
    ScriptedHost host(world);
    vorn::StockSweep sweep(FakeVisit(world), 123);
    sweep.Begin(host);
    ASSERT_TRUE(sweep.WaitForVisits(10s));
    EXPECT_FALSE(sweep.Start(host)) << "shown with no view";
    EXPECT_EQ(host.reads, 1);
    // When the view is attached, its wake-up comes at once
    int wakes = 0;
    sweep.Attach(host, [&] { ++wakes; });
    EXPECT_EQ(wakes, 1);
    // Then starting shows everything in order, without reading the plan again
    EXPECT_TRUE(sweep.Start(host));
    EXPECT_EQ(host.reads, 1);
    EXPECT_EQ(Rows(*host.table), (std::vector<std::string>{"A|1|P|1.000000", "C|3|R|3.000000"}));
    EXPECT_EQ(host.progress, 10);
}

// Closing the window at each point where it can happen.
struct CloseCase {
    const char* description;
    int closeAtPump = 0;            // inside ConfigurarFilial, while the plan is read
    bool closeInBox = false;        // while branch 3's connection error box is open
    bool closeWhileWaiting = false; // between wake-ups, branch 1 still running
    std::size_t connects = 0;
    int progress = 0;
    bool closeWhileReading = false; // while the configuration file is read
};

class StockSweepClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(StockSweepClose, stopsWithoutTouchingTheTableAndNoWakeUpFollows) {
    const CloseCase& c = GetParam();
    World world({{1, {"A", "", "", {"", 1, "P", 1.0}}},
                 {3, {"B", "refused", "", {}}},
                 {5, {"C", "", "", {"", 1, "P", 1.0}}}});
    world.Hold();
    ScriptedHost host(world);
    host.closeAtPump = c.closeAtPump;
    host.closeInBox = c.closeInBox;
    host.closeWhileReading = c.closeWhileReading;
    std::mutex mutex;
    int wakes = 0;
    bool closed = false;
    int wakesAfterClose = 0;
    const auto owned = Sweep(host, [&] {
        const std::lock_guard lock(mutex);
        ++wakes;
        wakesAfterClose += closed ? 1 : 0;
    });
    vorn::StockSweep& sweep = *owned;

    (void)sweep.Start(host);
    if (!c.closeAtPump && !c.closeWhileReading) {
        ASSERT_TRUE(world.WaitForVisits(3));
        (void)Finish(world, sweep, 5);
        (void)Finish(world, sweep, 3);
        if (c.closeWhileWaiting) {
            host.table.reset();
            sweep.End();
        } else {
            (void)Finish(world, sweep, 1); // shows row 1, then the box of branch 3
        }
    }
    {
        const std::lock_guard lock(mutex);
        closed = true;
    }
    world.Open(1);
    world.Open(3);
    world.Open(5);
    ASSERT_TRUE(sweep.WaitForVisits(10s));
    EXPECT_FALSE(sweep.Consume());

    EXPECT_EQ(host.table, nullptr);
    EXPECT_TRUE(sweep.Ended());
    EXPECT_EQ(host.progress, c.progress);
    EXPECT_EQ(world.VisitCount(), c.connects);
    EXPECT_EQ(wakesAfterClose, 0);
    if (c.closeWhileReading) {
        EXPECT_EQ(std::find(host.log.begin(), host.log.end(), "configure 1"), host.log.end());
    }
}

INSTANTIATE_TEST_SUITE_P(
    AtEveryPoint, StockSweepClose,
    ::testing::Values(CloseCase{"while reading the plan", 2, false, false, 0, 0},
                      CloseCase{"in the connection error box", 0, true, false, 3, 2},
                      CloseCase{"while the first branch still runs", 0, false, true, 3, 0},
                      CloseCase{"while reading the configuration", 0, false, false, 0, 0, true}),
    [](const auto& info) {
        std::string name = info.param.description;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
