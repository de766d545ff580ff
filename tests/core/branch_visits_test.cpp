// The visits of a sweep over fake branches the test lets answer in any order:
// every visit under way at once, each branch's outcome given out once, the
// bound on a visit, a visit that cannot be started, cancelling, and the
// worker threads' end.
#include "core/sweep/BranchVisits.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "AddressSpace.h"
#include "platform/ThreadSafety.h"
#include "support/CaseName.h"
#include "support/FakeBranches.h"

namespace vorn {
namespace {

using test::FakeBranch;
using test::FakeBranches;
using test::PrintTo;
using namespace std::chrono_literals;

// Counts the calls of a listener; the test waits for them.
class Listener {
  public:
    std::function<void()> Function() {
        return [this] {
            const MutexLock lock(mutex_);
            ++calls_;
            changed_.notify_all();
        };
    }
    int Calls() {
        const MutexLock lock(mutex_);
        return calls_;
    }
    // Waits up to `bound` for a call after the first `seen`; true when one came.
    bool WaitPast(int seen, std::chrono::milliseconds bound = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        MutexLock lock(mutex_);
        while (calls_ <= seen) {
            if (lock.WaitUntil(changed_, deadline) == std::cv_status::timeout)
                return calls_ > seen;
        }
        return true;
    }

  private:
    Mutex mutex_;
    std::condition_variable changed_;
    int calls_ VORN_GUARDED_BY(mutex_) = 0;
};

// An outcome as one line.
std::string Describe(const std::optional<BranchOutcome>& outcome) {
    if (!outcome)
        return "nothing";
    switch (outcome->kind) {
    case BranchOutcome::Kind::NotConfigured:
        return "not configured";
    case BranchOutcome::Kind::Row: {
        const EstoqueRow& r = outcome->row;
        char stock[32];
        std::snprintf(stock, sizeof stock, "%g", r.ESTOQUE);
        return "row " + r.LOJA + "|" + std::to_string(r.CODPRODUTO) + "|" + r.NOMEPRODUTO + "|" +
               stock;
    }
    case BranchOutcome::Kind::ConnectionFailed:
        return "connection failed: " + outcome->message;
    case BranchOutcome::Kind::Failed:
        return "failed: " + outcome->message;
    }
    return "?";
}

// Branch n's outcome as soon as it is known, waiting for the listener's
// calls (at most ten seconds in all), as the sweep would.
std::string TakeWhenKnown(BranchVisits& visits, Listener& listener, int n) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (true) {
        const int seen = listener.Calls();
        if (std::optional<BranchOutcome> outcome = visits.Take(n))
            return Describe(outcome);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || !listener.WaitPast(seen, left))
            return "nothing within ten seconds";
    }
}

const EstoqueRow kCaneta{"", 123, "Caneta", 2.5};

TEST(BranchVisitsTest, VisitsEveryConfiguredBranchAtOnceAndGivesEachItsOwnOutcomeOnce) {
    // Given branches 1 and 5 with the product, 3 unreachable and 7 without
    // the table, every visit held until the test lets it answer
    const auto world = FakeBranches::ByNumber({{1, {"Centro", "", "", kCaneta}},
                                               {3, {"Norte", "SQL Error: refused", "", {}}},
                                               {5, {"Sul", "", "", {"", 123, "Caneta", -1.0}}},
                                               {7, {"Leste", "", "SQL Error: Table unknown", {}}}});
    world->Hold();
    BranchVisits visits(world);
    Listener listener;
    visits.Listen(listener.Function());
    EXPECT_EQ(Describe(visits.Take(2)), "nothing") << "an outcome before the start";

    // When the visits start, all four are under way together
    visits.Start(world->Plan());
    ASSERT_TRUE(world->WaitForVisits(4));
    EXPECT_EQ(world->BoundAsked(), 1);
    // Then an unconfigured branch's turn is known at once, and a held one's not
    EXPECT_EQ(Describe(visits.Take(2)), "not configured");
    EXPECT_EQ(Describe(visits.Take(1)), "nothing");

    // When they answer last to first, each branch gets what its own visit found
    for (const auto& [n, expected] :
         std::vector<std::pair<int, std::string>>{{7, "failed: SQL Error: Table unknown"},
                                                  {5, "row Sul|123|Caneta|-1"},
                                                  {3, "connection failed: SQL Error: refused"},
                                                  {1, "row Centro|123|Caneta|2.5"}}) {
        world->Open(n);
        EXPECT_EQ(TakeWhenKnown(visits, listener, n), expected) << "branch " << n;
    }
    // And each outcome is given out once
    for (int n = 1; n <= kBranchCount; ++n) {
        if (n == 4 || n == 6 || n >= 8) {
            EXPECT_EQ(Describe(visits.Take(n)), "not configured") << n;
        }
        EXPECT_EQ(Describe(visits.Take(n)), "nothing") << n;
    }
    // And every visit was asked for its own branch and the plan's product
    for (const FakeBranches::Request& request : world->Requests()) {
        EXPECT_EQ(request.settings.hostName, "servidor" + request.settings.database);
        EXPECT_EQ(request.settings.password, "segredo");
        EXPECT_EQ(request.codigoProduto, 123);
    }
    EXPECT_TRUE(visits.WaitFinished(10s));
}

TEST(BranchVisitsTest, WithNoBranchConfiguredEveryTurnIsKnownAtOnceAndNothingIsAsked) {
    const auto world = std::make_shared<FakeBranches>();
    BranchVisits visits(world);
    visits.Start(world->Plan());
    for (int n = 1; n <= kBranchCount; ++n)
        EXPECT_EQ(Describe(visits.Take(n)), "not configured") << n;
    EXPECT_EQ(Describe(visits.Take(kBranchCount + 1)), "nothing");
    EXPECT_EQ(world->VisitCount(), 0u);
    EXPECT_EQ(world->BoundAsked(), 0) << "the bound may load the client library";
    EXPECT_TRUE(visits.WaitFinished(0ms));
}

TEST(BranchVisitsTest, PlanErrorIsTheOutcomeOfTheBranchAfterTheLastOnePlanned) {
    for (const std::size_t planned : {std::size_t{0}, std::size_t{3}}) {
        // Given a plan cut after `planned` branches by an error
        const auto world = FakeBranches::ByNumber(
            {{2, {"Dois", "", "", kCaneta}}, {5, {"Cinco", "", "", kCaneta}}});
        SweepPlan plan = world->Plan();
        plan.branches.resize(planned);
        plan.error = "Unable to open file \"FILIAIS-01.ini\": Permission denied";
        BranchVisits visits(world);
        Listener listener;
        visits.Listen(listener.Function());
        visits.Start(plan);
        // Then the branches planned are visited and the error comes next
        for (int n = 1; n <= static_cast<int>(planned); ++n)
            EXPECT_NE(TakeWhenKnown(visits, listener, n), "nothing within ten seconds") << n;
        const int next = static_cast<int>(planned) + 1;
        EXPECT_EQ(Describe(visits.Take(next)), "failed: " + *plan.error) << planned;
        EXPECT_EQ(Describe(visits.Take(next)), "nothing") << planned;
        EXPECT_EQ(Describe(visits.Take(next + 1)), "nothing") << planned;
        EXPECT_EQ(world->VisitCount(), planned == 0 ? 0u : 1u);
        EXPECT_TRUE(visits.WaitFinished(10s));
    }
}

TEST(BranchVisitsTest, VisitThatOutlastsTheBoundIsAConnectionFailureAndItsLateAnswerIsIgnored) {
    // Given branch 2's server silent, branch 3's silent only once its row has
    // gone, and a bound of half a second
    const auto world = FakeBranches::ByNumber({{1, {"Um", "", "", kCaneta}},
                                               {2, {"Dois", "", "", kCaneta, true}},
                                               {3, {"Tres", "", "", kCaneta, false, true}}});
    world->SetBound(500ms);
    BranchVisits visits(world);
    Listener listener;
    visits.Listen(listener.Function());
    const auto start = std::chrono::steady_clock::now();
    visits.Start(world->Plan());

    // Then branch 2 is a connection failure that names its server and the
    // bound, once the bound has passed
    EXPECT_EQ(TakeWhenKnown(visits, listener, 2),
              "connection failed: No answer from the server \"servidor2/3050\" within 500 "
              "milliseconds (the Firebird client's ConnectionTimeout).");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    // And the others keep their rows: the bound is on the answer, not the end
    EXPECT_EQ(TakeWhenKnown(visits, listener, 1), "row Um|123|Caneta|2.5");
    EXPECT_EQ(TakeWhenKnown(visits, listener, 3), "row Tres|123|Caneta|2.5");

    // When branch 2's answer comes after all, nothing is told and nothing given
    const int calls = listener.Calls();
    world->Release();
    ASSERT_TRUE(world->WaitForEvent("delivered 2"));
    EXPECT_EQ(listener.Calls(), calls);
    EXPECT_EQ(Describe(visits.Take(2)), "nothing");
    EXPECT_TRUE(visits.WaitFinished(10s));
}

BranchConnectionSettings Server(std::string host, std::int32_t port, std::string database) {
    BranchConnectionSettings settings;
    settings.hostName = std::move(host);
    settings.port = port;
    settings.database = std::move(database);
    return settings;
}

struct NoAnswerCase {
    const char* description;
    BranchConnectionSettings settings;
    std::chrono::milliseconds bound;
    std::string expected;
};

class NoAnswerTextTest : public ::testing::TestWithParam<NoAnswerCase> {};

TEST_P(NoAnswerTextTest, NamesTheServerAndTheBound) {
    const NoAnswerCase& c = GetParam();
    EXPECT_EQ(NoAnswerText(c.settings, c.bound), "No answer from the server \"" + c.expected +
                                                     " (the Firebird client's ConnectionTimeout).");
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoAnswerTextTest,
    ::testing::Values(
        NoAnswerCase{"host and port, the default bound", Server("10.0.0.1", 3050, "/d/loja.fdb"),
                     180s, "10.0.0.1/3050\" within 180 seconds"},
        NoAnswerCase{"host without a port", Server("srv", 0, "/d/loja.fdb"), 30s,
                     "srv\" within 30 seconds"},
        NoAnswerCase{"no host: the database", Server("", 3050, "/d/loja.fdb"), 30s,
                     "/d/loja.fdb\" within 30 seconds"},
        NoAnswerCase{"one second", Server("srv", 3050, "x"), 1s, "srv/3050\" within 1 second"},
        NoAnswerCase{"not whole seconds", Server("srv", 3050, "x"), 1500ms,
                     "srv/3050\" within 1500 milliseconds"}),
    test::CaseName());

// When the visits are cancelled.
enum class CancelAt { BeforeStart, WhileVisiting, AfterTheAnswers };

struct CancelCase {
    const char* description;
    CancelAt at;
    std::size_t visited;
};

class BranchVisitsCancelTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(BranchVisitsCancelTest, NothingMoreIsToldOrGivenOut) {
    const CancelCase& c = GetParam();
    const auto world =
        FakeBranches::ByNumber({{1, {"Um", "", "", kCaneta}}, {2, {"Dois", "refused", "", {}}}});
    world->Hold();
    BranchVisits visits(world);
    Listener listener;
    visits.Listen(listener.Function());
    if (c.at == CancelAt::BeforeStart)
        visits.Cancel();
    visits.Start(world->Plan());
    if (c.at == CancelAt::WhileVisiting) {
        ASSERT_TRUE(world->WaitForVisits(2));
        visits.Cancel();
    }
    world->Open(1);
    world->Open(2);
    if (c.at != CancelAt::BeforeStart) {
        ASSERT_TRUE(world->WaitForEvent("delivered 1"));
        ASSERT_TRUE(world->WaitForEvent("delivered 2"));
    }
    if (c.at == CancelAt::AfterTheAnswers)
        visits.Cancel();
    const int calls = listener.Calls();

    // Then no outcome is given out, and no listener is called any more
    Listener later;
    visits.Listen(later.Function());
    visits.Start(world->Plan());
    for (int n = 1; n <= kBranchCount; ++n)
        EXPECT_EQ(Describe(visits.Take(n)), "nothing") << n;
    EXPECT_TRUE(visits.WaitFinished(10s));
    EXPECT_EQ(listener.Calls(), calls);
    EXPECT_EQ(later.Calls(), 0);
    EXPECT_EQ(world->VisitCount(), c.visited);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BranchVisitsCancelTest,
    ::testing::Values(CancelCase{"before the start: nothing is visited", CancelAt::BeforeStart, 0},
                      CancelCase{"while the visits run", CancelAt::WhileVisiting, 2},
                      CancelCase{"after every answer came", CancelAt::AfterTheAnswers, 2}),
    test::CaseName());

TEST(BranchVisitsTest, ListenerIsCalledAtOnceWhenAnOutcomeIsWaitingAndNotBeforeTheStart) {
    const auto world = FakeBranches::ByNumber({{1, {"Um", "", "", kCaneta}}});
    BranchVisits visits(world);
    Listener early;
    visits.Listen(early.Function());
    EXPECT_EQ(early.Calls(), 0) << "called with nothing started";
    visits.Start(world->Plan());
    ASSERT_TRUE(visits.WaitFinished(10s));
    EXPECT_GE(early.Calls(), 2) << "the start and the answer";

    // A listener that comes after the answer is called at once
    Listener late;
    visits.Listen(late.Function());
    EXPECT_EQ(late.Calls(), 1);
    const int calls = early.Calls();
    EXPECT_EQ(Describe(visits.Take(1)), "row Um|123|Caneta|2.5");
    EXPECT_EQ(early.Calls(), calls) << "the replaced listener was called again";
}

TEST(BranchVisitsTest, WaitFinishedJoinsEveryWorkerWithTheCodeItRunsAtItsExit) {
    // Given two branches whose workers run code as their threads exit
    const auto world =
        FakeBranches::ByNumber({{1, {"Um", "", "", kCaneta}}, {2, {"Dois", "refused", "", {}}}});
    world->PlantThreadExitCode();
    const int before = test::threadExitCodeRuns.load();
    BranchVisits visits(world);
    visits.Start(world->Plan());
    // When WaitFinished says no worker runs
    ASSERT_TRUE(visits.WaitFinished(10s));
    // Then both threads have ended, their exit code run: a normal process
    // exit from here runs no static destructor under a worker
    EXPECT_EQ(test::threadExitCodeRuns.load() - before, 2);
    EXPECT_EQ(world->VisitCount(), 2u);
}

// Visits that keep their worker: WaitFinished() and the destructor do not
// wait for them, and they end cleanly once let go.
struct HeldCase {
    const char* description;
    FakeBranch branch;
    std::string outcome; // branch 1's, before it is let go
};

class BranchVisitsHeldWorkerTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(BranchVisitsHeldWorkerTest, IsNotWaitedForAndEndsOnItsOwnOnceLetGo) {
    const HeldCase& c = GetParam();
    const auto world = FakeBranches::ByNumber({{1, c.branch}});
    auto visits = std::make_unique<BranchVisits>(world);
    Listener listener;
    visits->Listen(listener.Function());
    visits->Start(world->Plan());
    ASSERT_TRUE(world->WaitForVisits(1));
    if (!c.outcome.empty()) {
        EXPECT_EQ(TakeWhenKnown(*visits, listener, 1), c.outcome);
    }

    EXPECT_FALSE(visits->WaitFinished(100ms));
    const int calls = listener.Calls();
    // When the visits are destroyed, they do not wait for the worker (held
    // for a minute unless let go)
    const auto start = std::chrono::steady_clock::now();
    visits.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // And the worker, let go, ends on its own, its answer going nowhere
    world->Release();
    EXPECT_TRUE(world->WaitForEvent("ended 1"));
    EXPECT_EQ(listener.Calls(), calls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BranchVisitsHeldWorkerTest,
    ::testing::Values(HeldCase{"a server silent before the row", {"Um", "", "", kCaneta, true}, ""},
                      HeldCase{"a server silent once the row has gone",
                               {"Um", "", "", kCaneta, false, true},
                               "row Um|123|Caneta|2.5"}),
    test::CaseName());

#ifdef VORN_CAN_LIMIT_ADDRESS_SPACE
// A visit that cannot be started (no memory for its thread's stack) is its
// branch's error, and no later visit is started, as its row could never be
// shown.
struct NoThreadCase {
    const char* description;
    int stacks; // thread stacks the memory left holds
    std::string outcomes;
    std::size_t visited;
};

class BranchVisitsNoThreadTest : public ::testing::TestWithParam<NoThreadCase> {};

TEST_P(BranchVisitsNoThreadTest, IsTheBranchErrorAndNoLaterVisitStarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const NoThreadCase& c = GetParam();
    const std::size_t stack = test::DefaultThreadStack();
    ASSERT_GT(stack, 0u);
    EXPECT_EXIT(
        {
            const auto world = FakeBranches::ByNumber({{1, {"Um", "", "", kCaneta}},
                                                       {2, {"Dois", "", "", kCaneta}},
                                                       {3, {"Tres", "", "", kCaneta}}});
            BranchVisits visits(world);
            if (!test::LimitAddressSpace(c.stacks * stack + stack / 2)) {
                std::fputs("cannot limit the address space\n", stderr);
                std::_Exit(2);
            }
            visits.Start(world->Plan());
            const bool finished = visits.WaitFinished(10s);
            std::string outcomes;
            for (int n = 1; n <= 3; ++n)
                outcomes += (n > 1 ? "; " : "") + Describe(visits.Take(n));
            const std::string expected = std::string(c.outcomes)
                                             .replace(c.outcomes.find("<EAGAIN>"), 8,
                                                      std::generic_category().message(EAGAIN));
            std::fprintf(stderr, "outcomes: %s\nexpected: %s\nvisited: %zu\n", outcomes.c_str(),
                         expected.c_str(), world->VisitCount());
            std::_Exit(finished && outcomes == expected && world->VisitCount() == c.visited ? 0
                                                                                            : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, BranchVisitsNoThreadTest,
    ::testing::Values(
        NoThreadCase{"the first branch's", 0, "failed: <EAGAIN>; nothing; nothing", 0},
        NoThreadCase{"a later branch's", 1, "row Um|123|Caneta|2.5; failed: <EAGAIN>; nothing", 1}),
    test::CaseName());
#endif

} // namespace
} // namespace vorn
