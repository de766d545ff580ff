/*
 * Runs one check per configured branch at the same time and collects the results in plan order.
 * Run() builds two lists in step, so a visit's index is also its report's index, and Outcomes
 * keeps one slot per index. Delivered results, passed bounds and failed thread starts all fill a
 * slot through End(), which wakes the calling thread as it waits for slot after slot.
 */
#include "core/check/BranchChecks.h"

#include <condition_variable>
#include <utility>

#include "platform/ThreadSafety.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

// Where the checks end, kept for the thread that runs them. The visits call
// it under their own lock, which is always taken before this one.
class Outcomes final : public VisitSink<BranchCheck> {
  public:
    explicit Outcomes(std::size_t count) : ended_(count) {}

    void Delivered(std::size_t index, BranchCheck result) override {
        End(index, std::move(result));
    }
    void TimedOut(std::size_t index, BoundPassed passed, std::chrono::milliseconds bound) override {
        BranchCheck check;
        check.outcome = passed == BoundPassed::Reach ? CheckOutcome::ServerNotReached
                                                     : CheckOutcome::OtherFailure;
        check.message = BoundPassedText(passed, bound);
        End(index, std::move(check));
    }
    void NotStarted(std::size_t index, const std::string& reason) override {
        BranchCheck check;
        check.outcome = CheckOutcome::OtherFailure;
        check.message = "Não foi possível criar uma thread para a verificação: " + reason;
        End(index, std::move(check));
    }

    // Waits until check `index` has ended: what it found, and when.
    std::pair<BranchCheck, Clock::time_point> WaitFor(std::size_t index) {
        MutexLock lock(mutex_);
        // A wake-up may be for another index, so the slot is tested again; the one-second limit
        // ends a single wait, not the check.
        while (!ended_[index])
            (void)lock.WaitUntil(changed_, Clock::now() + std::chrono::seconds(1));
        // Leaves a moved-from value in the slot, so an index can be waited for only once.
        return std::move(*ended_[index]);
    }

  private:
    void End(std::size_t index, BranchCheck check) {
        const MutexLock lock(mutex_);
        // The end time is taken here and not in WaitFor(), so a branch that ends while Run() waits
        // for an earlier one is not charged for that wait.
        ended_[index].emplace(std::move(check), Clock::now());
        changed_.notify_all();
    }

    Mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<std::pair<BranchCheck, Clock::time_point>>>
        ended_ VORN_GUARDED_BY(mutex_);
};

std::string SecondsText(std::chrono::milliseconds duration) {
    const auto count = duration.count();
    // 5000 ms reads "5 s"; 1500 ms stays "1500 ms" rather than being rounded.
    if (count % 1000 == 0)
        return std::to_string(count / 1000) + " s";
    return std::to_string(count) + " ms";
}

} // namespace

std::vector<BranchReport> BranchChecks::Run(const SweepPlan& plan,
                                            std::optional<std::int32_t> codigoProduto,
                                            const std::function<void(const BranchReport&)>& ready) {
    std::vector<BranchReport> reports;
    std::vector<BoundedVisits<BranchCheck>::Visit> visits;
    for (const PlannedBranch& planned : plan.branches) {
        if (!planned.branch)
            continue;
        reports.push_back({planned.n, *planned.branch, {}, {}});
        // Captures by value: a worker stopped by a bound may still use the checker and the
        // settings after Run() has returned.
        visits.push_back([checker = checker_, settings = planned.branch->settings,
                          codigoProduto](VisitReport<BranchCheck>& report) {
            checker->Check(settings, codigoProduto, report);
        });
    }
    Outcomes outcomes(reports.size());
    const VisitBounds bounds = checker_->Bounds();
    // One start for all checks, taken before Start(), so elapsed also covers the time to start the
    // threads.
    const Clock::time_point started = Clock::now();
    visits_.Start(std::move(visits), bounds, outcomes);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        auto [check, ended] = outcomes.WaitFor(i);
        reports[i].check = std::move(check);
        reports[i].elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(ended - started);
        if (ready)
            ready(reports[i]);
    }
    // Every check has ended; nothing may reach `outcomes` once it goes.
    visits_.Cancel();
    return reports;
}

std::string BoundPassedText(BoundPassed passed, std::chrono::milliseconds bound) {
    if (passed == BoundPassed::Reach)
        return "O servidor não respondeu em " + SecondsText(bound) +
               " (o ConnectionTimeout do cliente Firebird).";
    return "A verificação não terminou em " + SecondsText(bound) + ".";
}

} // namespace vorn
