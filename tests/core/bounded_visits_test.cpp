// Visits at once on workers of their own, held to their two bounds: every
// visit ends exactly once (delivered, timed out or not started), at the bound
// its progress calls for; nothing reaches the sink once cancelled; the
// threads' end is waited for only while it is quick.
#include "core/sweep/BoundedVisits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ThreadSafety.h"
#include "support/AddressSpace.h"
#include "support/CaseName.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::PrintTo;
using Clock = std::chrono::steady_clock;

// How each visit ended, as one line per visit; and a gate the visits wait
// at until the test opens it (a minute at most).
class Recorder final : public VisitSink<std::string> {
  public:
    explicit Recorder(std::size_t visits) : ends_(visits) {}

    void Delivered(std::size_t index, std::string result) override {
        End(index, "delivered " + result);
    }
    void TimedOut(std::size_t index, BoundPassed passed, std::chrono::milliseconds bound) override {
        End(index, std::string(passed == BoundPassed::Reach ? "reach" : "whole") + " bound " +
                       std::to_string(bound.count()) + " ms");
    }
    void NotStarted(std::size_t index, const std::string& reason) override {
        End(index, "not started: " + reason);
    }

    // Waits up to ten seconds until visit `index` has ended; how, or
    // "nothing".
    std::string EndOf(std::size_t index) {
        const auto deadline = Clock::now() + 10s;
        MutexLock lock(mutex_);
        while (!ends_.at(index) && lock.WaitUntil(changed_, deadline) != std::cv_status::timeout) {
        }
        return ends_.at(index).value_or("nothing");
    }
    // How visit `index` has ended so far, without waiting.
    std::string Now(std::size_t index) {
        const MutexLock lock(mutex_);
        return ends_.at(index).value_or("nothing");
    }
    int Calls() {
        const MutexLock lock(mutex_);
        return calls_;
    }

    void Open() {
        const MutexLock lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void WaitForTheGate() {
        const auto deadline = Clock::now() + 1min;
        MutexLock lock(mutex_);
        while (!open_ && lock.WaitUntil(changed_, deadline) != std::cv_status::timeout) {
        }
    }

  private:
    void End(std::size_t index, std::string how) {
        const MutexLock lock(mutex_);
        ++calls_;
        if (ends_.at(index))
            how = "ended twice: " + *ends_.at(index) + ", then " + how;
        ends_.at(index) = std::move(how);
        changed_.notify_all();
    }

    Mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<std::string>> ends_ VORN_GUARDED_BY(mutex_);
    int calls_ VORN_GUARDED_BY(mutex_) = 0;
    bool open_ VORN_GUARDED_BY(mutex_) = false;
};

// What one visit does, in order: attach (or not), wait at the gate (or not),
// deliver its name (or not).
struct Script {
    bool attach = true;
    bool waitAtGate = false;
    bool deliver = true;
};

std::vector<BoundedVisits<std::string>::Visit> Visits(Recorder& recorder,
                                                      const std::vector<Script>& scripts,
                                                      std::atomic<int>* returned = nullptr) {
    std::vector<BoundedVisits<std::string>::Visit> visits;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        visits.push_back(
            [&recorder, script = scripts[i], i, returned](VisitReport<std::string>& report) {
                if (script.attach)
                    report.Attached();
                if (script.waitAtGate)
                    recorder.WaitForTheGate();
                if (script.deliver)
                    report.Deliver("visit " + std::to_string(i));
                // A second delivery never counts.
                report.Deliver("again " + std::to_string(i));
                if (returned)
                    returned->fetch_add(1);
            });
    }
    return visits;
}

TEST(BoundedVisitsTest, RunsEveryVisitAtOnceAndEndsEachExactlyOnce) {
    // Given three visits that each wait at the gate until all three are
    // under way
    Recorder recorder(3);
    std::atomic<int> waiting{0};
    std::vector<BoundedVisits<std::string>::Visit> visits;
    for (std::size_t i = 0; i < 3; ++i) {
        visits.push_back([&, i](VisitReport<std::string>& report) {
            report.Attached();
            if (waiting.fetch_add(1) == 2)
                recorder.Open();
            recorder.WaitForTheGate();
            report.Deliver("visit " + std::to_string(i));
        });
    }
    BoundedVisits<std::string> bounded;
    bounded.Start(std::move(visits), {10min, 10min}, recorder);
    // Then every one delivers, once
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(recorder.EndOf(i), "delivered visit " + std::to_string(i));
    EXPECT_TRUE(bounded.WaitFinished(10s));
    EXPECT_EQ(recorder.Calls(), 3);
}

// A visit held at the gate past a bound: which bound ends it, and when.
struct BoundCase {
    const char* description;
    Script script;
    VisitBounds bounds;
    std::string end;
    std::chrono::milliseconds notBefore;
};

class BoundedVisitsBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundedVisitsBoundTest, TimesTheVisitOutAtTheBoundItsProgressCallsFor) {
    const BoundCase& c = GetParam();
    Recorder recorder(1);
    BoundedVisits<std::string> bounded;
    const auto start = Clock::now();
    bounded.Start(Visits(recorder, {c.script}), c.bounds, recorder);
    EXPECT_EQ(recorder.EndOf(0), c.end);
    EXPECT_GE(Clock::now() - start, c.notBefore);
    // When the visit goes on after all, its delivery counts for nothing
    const int calls = recorder.Calls();
    recorder.Open();
    EXPECT_TRUE(bounded.WaitFinished(10s));
    EXPECT_EQ(recorder.Calls(), calls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoundedVisitsBoundTest,
    ::testing::Values(BoundCase{"never attached: the reach bound",
                                {false, true, true},
                                {300ms, 10min},
                                "reach bound 300 ms",
                                300ms},
                      BoundCase{"attached, then silent: the whole-visit bound, not the reach bound",
                                {true, true, true},
                                {1s, 1500ms},
                                "whole bound 1500 ms",
                                1500ms},
                      BoundCase{
                          "a whole-visit bound below the reach bound counts as the reach bound",
                          {true, true, true},
                          {1s, 100ms},
                          "whole bound 1000 ms",
                          1s}),
    test::CaseName());

TEST(BoundedVisitsTest, AnAttachedVisitMayOutlastTheReachBound) {
    // Given a visit attached at once, held until the reach bound has passed
    Recorder recorder(1);
    BoundedVisits<std::string> bounded;
    bounded.Start(Visits(recorder, {{true, true, true}}), {1s, 10min}, recorder);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(recorder.Now(0), "nothing") << "timed out although attached";
    // When it answers, its answer counts
    recorder.Open();
    EXPECT_EQ(recorder.EndOf(0), "delivered visit 0");
    EXPECT_TRUE(bounded.WaitFinished(10s));
}

// When the visits are cancelled.
enum class CancelAt { BeforeStart, WhileVisiting, AfterTheAnswers };

struct CancelCase {
    const char* description;
    CancelAt at;
    int calls;   // sink calls in all
    int visited; // visits that ran
};

class BoundedVisitsCancelTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(BoundedVisitsCancelTest, NothingMoreReachesTheSink) {
    const CancelCase& c = GetParam();
    Recorder recorder(2);
    std::atomic<int> returned{0};
    BoundedVisits<std::string> bounded;
    if (c.at == CancelAt::BeforeStart)
        bounded.Cancel();
    bounded.Start(Visits(recorder, {{true, true, true}, {false, true, true}}, &returned),
                  {10min, 10min}, recorder);
    if (c.at == CancelAt::WhileVisiting)
        bounded.Cancel();
    recorder.Open();
    if (c.at == CancelAt::AfterTheAnswers) {
        EXPECT_EQ(recorder.EndOf(0), "delivered visit 0");
        EXPECT_EQ(recorder.EndOf(1), "delivered visit 1");
        bounded.Cancel();
    }
    EXPECT_TRUE(bounded.WaitFinished(10s));
    // A start after the cancel does nothing either
    bounded.Start(Visits(recorder, {{}}), {10min, 10min}, recorder);
    EXPECT_TRUE(bounded.WaitFinished(10s));
    EXPECT_EQ(recorder.Calls(), c.calls);
    EXPECT_EQ(returned.load(), c.visited);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoundedVisitsCancelTest,
    ::testing::Values(CancelCase{"before the start: nothing is visited", CancelAt::BeforeStart, 0,
                                 0},
                      CancelCase{"while the visits run", CancelAt::WhileVisiting, 0, 2},
                      CancelCase{"after every answer came", CancelAt::AfterTheAnswers, 2, 2}),
    test::CaseName());

// Code a worker's thread runs as it exits, as the client library's
// per-thread clean-up does; it takes a while.
std::atomic<int> threadExitCodeRuns{0};
struct ThreadExitCode {
    ~ThreadExitCode() {
        std::this_thread::sleep_for(300ms);
        threadExitCodeRuns.fetch_add(1);
    }
};

TEST(BoundedVisitsTest, WaitFinishedJoinsEveryWorkerWithTheCodeItRunsAtItsExit) {
    Recorder recorder(2);
    std::vector<BoundedVisits<std::string>::Visit> visits;
    for (int i = 0; i < 2; ++i) {
        visits.push_back([](VisitReport<std::string>& report) {
            thread_local ThreadExitCode atExit;
            static_cast<void>(atExit);
            report.Deliver("done");
        });
    }
    const int before = threadExitCodeRuns.load();
    BoundedVisits<std::string> bounded;
    bounded.Start(std::move(visits), {10min, 10min}, recorder);
    // When WaitFinished says no worker runs
    ASSERT_TRUE(bounded.WaitFinished(10s));
    // Then both threads have ended, their exit code run: a normal process
    // exit from here runs no static destructor under a worker
    EXPECT_EQ(threadExitCodeRuns.load() - before, 2);
}

TEST(BoundedVisitsTest, AVisitStuckInTheNetworkIsNotWaitedForAndEndsOnItsOwn) {
    // Given a visit that waits at the gate (a minute unless opened)
    Recorder recorder(1);
    std::atomic<int> returned{0};
    auto bounded = std::make_unique<BoundedVisits<std::string>>();
    bounded->Start(Visits(recorder, {{true, true, true}}, &returned), {10min, 10min}, recorder);
    EXPECT_FALSE(bounded->WaitFinished(100ms));
    // When the visits are destroyed, they do not wait for it
    const auto start = Clock::now();
    bounded.reset();
    EXPECT_LT(Clock::now() - start, 5s);
    // And the worker, detached, ends on its own, its answer going nowhere
    recorder.Open();
    const auto deadline = Clock::now() + 10s;
    while (returned.load() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(returned.load(), 1);
    EXPECT_EQ(recorder.Calls(), 0);
}

#ifdef VORN_CAN_LIMIT_ADDRESS_SPACE
// A visit that cannot be started (no memory for its thread's stack) ends not
// started, and so does every later one; without the watchdog's thread none
// starts.
struct NoThreadCase {
    const char* description;
    int stacks; // thread stacks the memory left holds
    std::string ends;
};

class BoundedVisitsNoThreadTest : public ::testing::TestWithParam<NoThreadCase> {};

TEST_P(BoundedVisitsNoThreadTest, EndsThatVisitAndEveryLaterOneNotStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const NoThreadCase& c = GetParam();
    const std::size_t stack = test::DefaultThreadStack();
    ASSERT_GT(stack, 0u);
    EXPECT_EXIT(
        {
            Recorder recorder(3);
            BoundedVisits<std::string> bounded;
            auto visits = Visits(recorder, {{}, {}, {}});
            if (!test::LimitAddressSpace(c.stacks * stack + stack / 2)) {
                std::fputs("cannot limit the address space\n", stderr);
                std::_Exit(2);
            }
            bounded.Start(std::move(visits), {10min, 10min}, recorder);
            const bool finished = bounded.WaitFinished(10s);
            std::string ends;
            for (std::size_t i = 0; i < 3; ++i)
                ends += (i > 0 ? "; " : "") + recorder.EndOf(i);
            std::string expected = c.ends;
            for (std::size_t at; (at = expected.find("<EAGAIN>")) != std::string::npos;)
                expected.replace(at, 8, std::generic_category().message(EAGAIN));
            std::fprintf(stderr, "ends: %s\nexpected: %s\n", ends.c_str(), expected.c_str());
            std::_Exit(finished && ends == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoundedVisitsNoThreadTest,
    ::testing::Values(
        NoThreadCase{"no thread for the watchdog", 0,
                     "not started: <EAGAIN>; not started: <EAGAIN>; not started: <EAGAIN>"},
        NoThreadCase{"no thread for the second visit", 2,
                     "delivered visit 0; not started: <EAGAIN>; not started: <EAGAIN>"}),
    test::CaseName());
#endif

} // namespace
} // namespace vorn
