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
enum class Behaviour {
    Ok,
    LoginRefused,
    AfterOk,             // OK, but only once the Ok branch has delivered
    HangBeforeAttaching, // until Release()
    HangAttached,        // until Release()
};

class FakeChecker final : public BranchChecker {
  public:
    FakeChecker(std::map<std::string, Behaviour> behaviours, VisitBounds bounds)
        : behaviours_(std::move(behaviours)), bounds_(bounds) {}

    void Check(const BranchConnectionSettings& settings, std::optional<std::int32_t> code,
               VisitReport<BranchCheck>& report) override {
        BranchCheck check;
        check.outcome = CheckOutcome::Ok;
        switch (behaviours_.at(settings.database)) {
        case Behaviour::Ok:
            report.Attached();
            if (code)
                check.row = EstoqueRow{"", *code, "Produto", 1.5};
            report.Deliver(std::move(check));
            Signal(okDelivered_);
            return;
        case Behaviour::LoginRefused:
            check.outcome = CheckOutcome::LoginRefused;
            break;
        case Behaviour::AfterOk:
            report.Attached();
            WaitFor(okDelivered_);
            break;
        case Behaviour::HangAttached:
            report.Attached();
            WaitFor(released_);
            break;
        case Behaviour::HangBeforeAttaching:
            WaitFor(released_);
            break;
        }
        report.Deliver(std::move(check));
    }
    VisitBounds Bounds() override { return bounds_; }

    void Release() { Signal(released_); }

  private:
    void Signal(bool& flag) {
        const std::lock_guard lock(mutex_);
        flag = true;
        changed_.notify_all();
    }
    void WaitFor(const bool& flag) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return flag; });
    }

    const std::map<std::string, Behaviour> behaviours_;
    const VisitBounds bounds_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool okDelivered_ = false;
    bool released_ = false;
};

TEST(BranchChecksTest, EveryConfiguredBranchReportedOnceInBranchOrderWhateverOrderTheyEndIn) {
    // Given branches 2, 5 and 9 configured (3 without DATABASE), 2 ending
    // only after 9 has, and bounds no check comes near
    const IniFile file = IniFile::Parse("[VORNBASE2]\nDATABASE=after-ok\n"
                                        "[VORNBASE3]\nNOME_LOJA=Sem banco\n"
                                        "[VORNBASE5]\nDATABASE=refused\n"
                                        "[VORNBASE9]\nNOME_LOJA=Nove\nDATABASE=ok\n");
    BranchChecks checks(std::make_shared<FakeChecker>(
        std::map<std::string, Behaviour>{{"after-ok", Behaviour::AfterOk},
                                         {"refused", Behaviour::LoginRefused},
                                         {"ok", Behaviour::Ok}},
        VisitBounds{10min, 10min}));

    // When they are checked with a product code
    std::vector<int> seen;
    const std::vector<BranchReport> reports = checks.Run(
        PlanSweep(file, 123), 123, [&](const BranchReport& report) { seen.push_back(report.n); });

    // Then each is reported once, in branch order, with what it found
    EXPECT_EQ(seen, (std::vector<int>{2, 5, 9}));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].check.outcome, CheckOutcome::Ok);
    EXPECT_EQ(reports[1].check.outcome, CheckOutcome::LoginRefused);
    EXPECT_EQ(reports[2].check.outcome, CheckOutcome::Ok);
    EXPECT_EQ(reports[2].branch.nomeLoja, "Nove");
    ASSERT_TRUE(reports[2].check.row.has_value());
    EXPECT_EQ(reports[2].check.row->CODPRODUTO, 123);
    EXPECT_TRUE(checks.WaitFinished(1min));
}

TEST(BranchChecksTest, ACheckPastABoundIsReportedByTheBoundItPassed) {
    // Given one check that never attaches and one that never ends once
    // attached, under bounds of one and two seconds
    const IniFile file = IniFile::Parse("[VORNBASE1]\nDATABASE=hang-reach\n"
                                        "[VORNBASE2]\nDATABASE=hang-attached\n");
    const auto checker = std::make_shared<FakeChecker>(
        std::map<std::string, Behaviour>{{"hang-reach", Behaviour::HangBeforeAttaching},
                                         {"hang-attached", Behaviour::HangAttached}},
        VisitBounds{1s, 2s});
    BranchChecks checks(checker);

    // When they are checked
    const std::vector<BranchReport> reports = checks.Run(PlanSweep(file, 0), std::nullopt);
    checker->Release();

    // Then the first is a server not reached, the second another failure,
    // each saying which bound it outlasted, and each took at least that long
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].check.outcome, CheckOutcome::ServerNotReached);
    EXPECT_EQ(reports[0].check.message, BoundPassedText(BoundPassed::Reach, 1s));
    EXPECT_GE(reports[0].elapsed, 1s);
    EXPECT_EQ(reports[1].check.outcome, CheckOutcome::OtherFailure);
    EXPECT_EQ(reports[1].check.message, BoundPassedText(BoundPassed::Whole, 2s));
    EXPECT_GE(reports[1].elapsed, 2s);
    EXPECT_TRUE(checks.WaitFinished(1min)) << "a released check still running";
}

} // namespace
} // namespace vorn
