#include "core/sweep/StockSweep.h"

#include <algorithm>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/sweep/SweepPlan.h"
#include "core/text/DisplayFormat.h"
#include "platform/Platform.h"
#include "platform/ThreadSafety.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

EstoqueRow CutToColumns(EstoqueRow row) {
    row.LOJA = CutToLoja(row.LOJA);
    row.NOMEPRODUTO = CutToNomeProduto(row.NOMEPRODUTO);
    return row;
}

std::string Duration(std::chrono::milliseconds bound) {
    const long long ms = bound.count();
    return ms % 1000 != 0 ? std::to_string(ms) + " milliseconds"
           : ms == 1000   ? std::string("1 second")
                          : std::to_string(ms / 1000) + " seconds";
}

} // namespace

// Shared by the job, its planner thread, the visits' sink calls and the
// queued calls on the view's thread, so that whichever comes last still has
// it.
struct StockSweep::State final : VisitSink<BranchResult>, std::enable_shared_from_this<State> {
    // What is due at a branch's turn.
    struct Turn {
        enum class Kind { Wait, Skip, Show, End } kind = Kind::Wait;
        BranchResult result; // Show: what its visit gave; End with a message: the error
        bool failed = false; // End: with `result.message` as the error
    };
    // One branch number's part of the plan, and what its visit gave.
    struct Branch {
        std::optional<ConfiguredBranch> configured;
        std::optional<BranchResult> result; // known and not yet shown
    };

    explicit State(std::shared_ptr<BranchVisitor> visitor) : visitor(std::move(visitor)) {}

    // The planner: the plan read from the file, then every configured
    // branch's visit started.
    void Plan(const std::optional<std::string>& configPath, std::int32_t codigoProduto) {
        SweepPlan plan = ReadSweepPlan(configPath, codigoProduto);
        const bool anyConfigured =
            std::any_of(plan.branches.begin(), plan.branches.end(),
                        [](const PlannedBranch& planned) { return planned.branch.has_value(); });
        const VisitBounds bounds = anyConfigured ? visitor->Bounds() : VisitBounds{};
        std::vector<BoundedVisits<BranchResult>::Visit> toVisit;
        {
            const MutexLock lock(mutex);
            if (cancelled)
                return;
            for (PlannedBranch& planned : plan.branches) {
                if (planned.branch) {
                    visitBranch.push_back(branches.size());
                    toVisit.push_back([visitor = visitor, settings = planned.branch->settings,
                                       codigoProduto](VisitReport<BranchResult>& report) {
                        visitor->Visit(settings, codigoProduto, report);
                    });
                }
                branches.push_back({std::move(planned.branch), std::nullopt});
            }
            planError = std::move(plan.error);
            planned = true;
            Wake();
        }
        // Outside the lock: the visits' sink calls take it.
        visits.Start(std::move(toVisit), bounds, *this);
    }

    // VisitSink: each under the visits' lock, then this one's.
    void Delivered(std::size_t index, BranchResult result) override {
        const MutexLock lock(mutex);
        Record(index, std::move(result));
    }
    void TimedOut(std::size_t index, BoundPassed passed, std::chrono::milliseconds bound) override {
        const MutexLock lock(mutex);
        const Branch& branch = branches.at(visitBranch.at(index));
        Record(index, {BranchResult::Kind::ConnectionFailed,
                       {},
                       NoAnswerText(branch.configured->settings, passed, bound)});
    }
    void NotStarted(std::size_t index, const std::string& reason) override {
        const MutexLock lock(mutex);
        Record(index, {BranchResult::Kind::Failed, {}, reason});
    }
    void Record(std::size_t index, BranchResult result) VORN_REQUIRES(mutex) {
        if (cancelled)
            return;
        Branch& branch = branches.at(visitBranch.at(index));
        if (result.kind == BranchResult::Kind::Row)
            result.row.LOJA = branch.configured->nomeLoja;
        branch.result = std::move(result);
        Wake();
    }

    // Tells the view to look, once for whatever has come meanwhile.
    void Wake() VORN_REQUIRES(mutex) {
        if (view == nullptr || wakePosted)
            return;
        wakePosted = true;
        view->RunSoon([self = shared_from_this()] {
            {
                const MutexLock lock(self->mutex);
                self->wakePosted = false;
            }
            self->ShowDue();
        });
    }

    // On the view's thread: shows every turn that is due, in order.
    void ShowDue() {
        // A call from inside the connection error box's own event loop
        // returns at once: the call that opened the box goes on once it is
        // dismissed.
        if (showing)
            return;
        showing = true;
        while (true) {
            SweepView* shownOn = nullptr;
            Turn turn = TakeTurn(shownOn);
            switch (turn.kind) {
            case Turn::Kind::Wait:
                showing = false;
                return;
            case Turn::Kind::Skip:
                break;
            case Turn::Kind::Show:
                if (turn.result.kind == BranchResult::Kind::Row) {
                    shownOn->AppendRow(CutToColumns(std::move(turn.result.row)));
                    break;
                }
                shownOn->ShowConnectionError(turn.result.message);
                if (Cancelled()) { // closed while the box was open
                    showing = false;
                    return;
                }
                break;
            case Turn::Kind::End:
                Cancel();
                if (turn.failed)
                    shownOn->SweepFailed(turn.result.message);
                else
                    shownOn->SweepFinished();
                showing = false;
                return;
            }
            shownOn->SetProgress(next);
            ++next;
        }
    }

    // What branch `next`'s turn holds, taken out; and the view to show it on.
    Turn TakeTurn(SweepView*& shownOn) {
        const MutexLock lock(mutex);
        shownOn = view;
        if (cancelled || view == nullptr || !planned)
            return {};
        if (next > kBranchCount)
            return {Turn::Kind::End, {}, false};
        const auto index = static_cast<std::size_t>(next - 1);
        if (index >= branches.size()) {
            // The plan stopped at an error: it ends the sweep at this turn.
            if (planError)
                return {Turn::Kind::End, {BranchResult::Kind::Failed, {}, *planError}, true};
            return {};
        }
        Branch& branch = branches[index];
        if (!branch.configured)
            return {Turn::Kind::Skip, {}, false};
        if (!branch.result)
            return {};
        BranchResult result = std::move(*branch.result);
        branch.result.reset();
        if (result.kind == BranchResult::Kind::Failed)
            return {Turn::Kind::End, std::move(result), true};
        return {Turn::Kind::Show, std::move(result), false};
    }

    bool Cancelled() {
        const MutexLock lock(mutex);
        return cancelled;
    }

    void Cancel() {
        {
            const MutexLock lock(mutex);
            cancelled = true;
            view = nullptr;
            changed.notify_all();
        }
        visits.Cancel();
    }

    void PlannerReturned() {
        const MutexLock lock(mutex);
        plannerRunning = false;
        changed.notify_all();
    }

    const std::shared_ptr<BranchVisitor> visitor;
    BoundedVisits<BranchResult> visits;

    Mutex mutex;
    std::condition_variable changed;
    bool started VORN_GUARDED_BY(mutex) = false;
    bool cancelled VORN_GUARDED_BY(mutex) = false;
    bool planned VORN_GUARDED_BY(mutex) = false;
    // From branch 1; fewer than ten only when `planError` cut the plan.
    std::vector<Branch> branches VORN_GUARDED_BY(mutex);
    std::optional<std::string> planError VORN_GUARDED_BY(mutex);
    std::vector<std::size_t> visitBranch VORN_GUARDED_BY(mutex); // each visit's branch index
    SweepView* view VORN_GUARDED_BY(mutex) = nullptr;
    bool wakePosted VORN_GUARDED_BY(mutex) = false;
    std::thread planner VORN_GUARDED_BY(mutex);
    bool plannerRunning VORN_GUARDED_BY(mutex) = false;

    // The view's thread only.
    int next = 1; // the branch number whose turn it is
    bool showing = false;
};

StockSweep::StockSweep(std::shared_ptr<BranchVisitor> visitor)
    : state_(std::make_shared<State>(std::move(visitor))) {}

StockSweep::~StockSweep() {
    Cancel();
    (void)WaitFinished(std::chrono::milliseconds(0));
    // A planner still reading (a huge file, a share that does not answer) is
    // not waited for.
    const MutexLock lock(state_->mutex);
    if (state_->planner.joinable())
        state_->planner.detach();
}

void StockSweep::Start(std::optional<std::string> configPath, std::int32_t codigoProduto) {
    {
        const MutexLock lock(state_->mutex);
        if (state_->started || state_->cancelled)
            return;
        state_->started = true;
        try {
            state_->planner = std::thread([self = state_, configPath, codigoProduto] {
                // The visits it starts inherit it (Linux): the window comes first.
                platform::RunBelowNormalPriority();
                self->Plan(configPath, codigoProduto);
                self->PlannerReturned();
            });
            state_->plannerRunning = true;
            return;
        } catch (const std::system_error&) {
        }
    }
    // No thread to spare: planned here, before the window.
    state_->Plan(configPath, codigoProduto);
}

void StockSweep::Show(SweepView& view) {
    {
        const MutexLock lock(state_->mutex);
        if (state_->cancelled || state_->view != nullptr)
            return;
        state_->view = &view;
    }
    state_->ShowDue();
}

void StockSweep::Cancel() {
    state_->Cancel();
}

bool StockSweep::WaitFinished(std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    std::thread planner;
    {
        MutexLock lock(state_->mutex);
        while (state_->plannerRunning &&
               lock.WaitUntil(state_->changed, deadline) != std::cv_status::timeout) {
        }
        if (state_->plannerRunning)
            return false;
        planner = std::move(state_->planner);
    }
    if (planner.joinable())
        planner.join();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return state_->visits.WaitFinished(std::max(left, std::chrono::milliseconds(0)));
}

std::string NoAnswerText(const BranchConnectionSettings& settings, BoundPassed passed,
                         std::chrono::milliseconds bound) {
    std::string server = settings.hostName;
    if (server.empty())
        server = settings.database;
    else if (settings.port != 0)
        server += "/" + std::to_string(settings.port);
    if (passed == BoundPassed::Reach)
        return "No answer from the server \"" + server + "\" within " + Duration(bound) +
               " (the Firebird client's ConnectionTimeout).";
    return "The server \"" + server + "\" did not finish the visit within " + Duration(bound) +
           " (the limit on a whole visit: the larger of the Firebird client's ConnectionTimeout "
           "and 180 seconds).";
}

} // namespace vorn
