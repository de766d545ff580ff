// The configuration checker's branch checks over a checker of the test's
// own: every configured branch checked at once, reported in branch order
// whatever order they end in, and a check that outlasts a bound reported by
// which one it outlasted.
#include "core/check/BranchChecks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/IniFile.h"
#include "core/sweep/SweepPlan.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

// What the fake does for a branch, named by its DATABASE.
enum class Behaviour { Ok, LoginRefused, HangBeforeAttaching, HangAttached };

// Checks each branch as its DATABASE says; a hanging check holds its worker
// until Release(), after the bounds have passed.
class FakeChecker final : public BranchChecker {
  public:
    explicit FakeChecker(std::map<std::string, Behaviour> behaviours)
        : behaviours_(std::move(behaviours)) {}

    void Check(const BranchConnectionSettings& settings, std::optional<std::int32_t> code,
               VisitReport<BranchCheck>& report) override {
        BranchCheck check;
        switch (behaviours_.at(settings.database)) {
        case Behaviour::Ok:
            report.Attached();
            check.outcome = CheckOutcome::Ok;
            if (code)
                check.row = EstoqueRow{"", *code, "Produto", 1.5};
            break;
        case Behaviour::LoginRefused:
            check.outcome = CheckOutcome::LoginRefused;
            check.message = "refused";
            break;
        case Behaviour::HangAttached:
            report.Attached();
            [[fallthrough]];
        case Behaviour::HangBeforeAttaching:
            WaitForRelease();
            check.outcome = CheckOutcome::Ok;
            break;
        }
        report.Deliver(std::move(check));
    }
    VisitBounds Bounds() override { return {100ms, 200ms}; }

    void Release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    void WaitForRelease() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
    }

    const std::map<std::string, Behaviour> behaviours_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

TEST(BranchChecksTest, EveryBranchReportedInBranchOrderEachBoundByName) {
    // Given branches 2, 5, 7 and 9 configured (3 without DATABASE): one that
    // hangs before attaching, one refused at once, one that hangs once
    // attached, one OK
    const IniFile file = IniFile::Parse("[VORNBASE2]\nDATABASE=hang-reach\n"
                                        "[VORNBASE3]\nNOME_LOJA=Sem banco\n"
                                        "[VORNBASE5]\nDATABASE=refused\n"
                                        "[VORNBASE7]\nDATABASE=hang-attached\n"
                                        "[VORNBASE9]\nNOME_LOJA=Nove\nDATABASE=ok\n");
    const auto checker = std::make_shared<FakeChecker>(
        std::map<std::string, Behaviour>{{"hang-reach", Behaviour::HangBeforeAttaching},
                                         {"refused", Behaviour::LoginRefused},
                                         {"hang-attached", Behaviour::HangAttached},
                                         {"ok", Behaviour::Ok}});
    BranchChecks checks(checker);

    // When they are checked with a product code
    std::vector<int> seen;
    const std::vector<BranchReport> reports = checks.Run(
        PlanSweep(file, 123), 123, [&](const BranchReport& report) { seen.push_back(report.n); });
    checker->Release();

    // Then each configured branch is reported once, in branch order, as
    // soon as it and those before it are known: the bound it outlasted
    // decides between an unreachable server and another failure
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(seen, (std::vector<int>{2, 5, 7, 9}));
    EXPECT_EQ(reports[0].check.outcome, CheckOutcome::ServerNotReached);
    EXPECT_EQ(reports[0].check.message, BoundPassedText(BoundPassed::Reach, 100ms));
    EXPECT_EQ(reports[1].check.outcome, CheckOutcome::LoginRefused);
    EXPECT_EQ(reports[2].check.outcome, CheckOutcome::OtherFailure);
    EXPECT_EQ(reports[2].check.message, BoundPassedText(BoundPassed::Whole, 200ms));
    EXPECT_EQ(reports[3].check.outcome, CheckOutcome::Ok);
    EXPECT_EQ(reports[3].branch.nomeLoja, "Nove");
    ASSERT_TRUE(reports[3].check.row.has_value());
    EXPECT_EQ(reports[3].check.row->CODPRODUTO, 123);
    // And the bounds are lower bounds of the time a timed-out check took
    EXPECT_GE(reports[0].elapsed, 100ms);
    EXPECT_GE(reports[2].elapsed, 200ms);
    EXPECT_TRUE(checks.WaitFinished(10s)) << "a released check still running";
}

} // namespace
} // namespace vorn
