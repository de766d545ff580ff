#include "core/sweep/BranchVisits.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/text/Errors.h"
#include "platform/Platform.h"
#include "platform/ThreadSafety.h"

namespace vorn {

using Clock = std::chrono::steady_clock;

struct BranchVisits::State {
    struct Branch {
        int n = 0;
        std::optional<ConfiguredBranch> configured;
        bool running = false; // its visit started and has no outcome yet
        Clock::time_point deadline;
        std::optional<BranchOutcome> outcome; // known and not yet given out
        bool givenOut = false;
    };
    struct Thread {
        std::thread handle;
        bool returned = false; // its function has returned: joining it is quick
    };

    // The consumer is told, and the keeper and WaitFinished() wake.
    void Changed() VORN_REQUIRES(mutex) {
        if (listener)
            listener();
        changed.notify_all();
    }
    Branch* Find(int n) VORN_REQUIRES(mutex) {
        const auto found = std::find_if(branches.begin(), branches.end(),
                                        [n](const Branch& branch) { return branch.n == n; });
        return found == branches.end() ? nullptr : &*found;
    }
    // Branch n's visit delivered `result`, unless the bound has passed.
    void Deliver(int n, VisitResult result) {
        const MutexLock lock(mutex);
        Branch* const branch = Find(n);
        if (cancelled || branch == nullptr || !branch->running)
            return;
        branch->running = false;
        BranchOutcome& outcome = branch->outcome.emplace();
        switch (result.kind) {
        case VisitResult::Kind::Row:
            outcome.kind = BranchOutcome::Kind::Row;
            outcome.row = std::move(result.row);
            outcome.row.LOJA = branch->configured->nomeLoja;
            break;
        case VisitResult::Kind::ConnectionFailed:
            outcome.kind = BranchOutcome::Kind::ConnectionFailed;
            break;
        case VisitResult::Kind::Failed:
            outcome.kind = BranchOutcome::Kind::Failed;
            break;
        }
        outcome.message = std::move(result.message);
        Changed();
    }
    void Returned(int thread) {
        const MutexLock lock(mutex);
        threads.at(thread).returned = true;
        --running;
        changed.notify_all();
    }

    // Starts branch n's visit on a worker of its own, which marks its end
    // under the lock this caller holds.
    static void StartWorker(const std::shared_ptr<State>& self,
                            const std::shared_ptr<BranchVisitor>& visitor, const Branch& branch,
                            std::int32_t codigoProduto) VORN_REQUIRES(self->mutex) {
        const int id = self->nextThread;
        self->threads[id].handle =
            std::thread([self, visitor, settings = branch.configured->settings, codigoProduto,
                         n = branch.n, id] {
                // On few CPUs and a near server, ten visits would otherwise
                // hold up the window's start-up.
                platform::RunBelowNormalPriority();
                visitor->Visit(settings, codigoProduto,
                               [&](VisitResult result) { self->Deliver(n, std::move(result)); });
                self->Returned(id);
            });
        ++self->nextThread;
        ++self->running;
    }
    // Starts the keeper of the bound: it gives a branch whose visit outlasts
    // it its connection failure, and ends when no visit is left running.
    static void StartKeeper(const std::shared_ptr<State>& self) VORN_REQUIRES(self->mutex) {
        const int id = self->nextThread;
        self->threads[id].handle = std::thread([self, id] {
            self->KeepBound();
            self->Returned(id);
        });
        ++self->nextThread;
        ++self->running;
    }
    void KeepBound() {
        MutexLock lock(mutex);
        while (!cancelled) {
            Branch* first = nullptr;
            for (Branch& branch : branches) {
                if (branch.running && (first == nullptr || branch.deadline < first->deadline))
                    first = &branch;
            }
            if (first == nullptr)
                return;
            if (Clock::now() < first->deadline) {
                (void)lock.WaitUntil(changed, first->deadline);
                continue;
            }
            first->running = false;
            first->outcome = BranchOutcome{BranchOutcome::Kind::ConnectionFailed,
                                           {},
                                           NoAnswerText(first->configured->settings, bound)};
            Changed();
        }
    }

    Mutex mutex;
    std::condition_variable changed;
    bool started VORN_GUARDED_BY(mutex) = false;
    bool cancelled VORN_GUARDED_BY(mutex) = false;
    std::vector<Branch> branches VORN_GUARDED_BY(mutex);
    std::optional<std::string> planError VORN_GUARDED_BY(mutex);
    bool planErrorGivenOut VORN_GUARDED_BY(mutex) = false;
    std::chrono::milliseconds bound VORN_GUARDED_BY(mutex){0};
    std::function<void()> listener VORN_GUARDED_BY(mutex);
    std::map<int, Thread> threads VORN_GUARDED_BY(mutex); // by a number of their own
    int nextThread VORN_GUARDED_BY(mutex) = 0;
    int running VORN_GUARDED_BY(mutex) = 0; // threads whose function has not returned
};

BranchVisits::BranchVisits(std::shared_ptr<BranchVisitor> visitor)
    : visitor_(std::move(visitor)), state_(std::make_shared<State>()) {}

BranchVisits::~BranchVisits() {
    Cancel();
    JoinReturned();
    // Stuck in the network, perhaps for minutes: nothing waits for them.
    const MutexLock lock(state_->mutex);
    for (auto& [number, thread] : state_->threads)
        thread.handle.detach();
}

void BranchVisits::Start(SweepPlan plan) {
    {
        const MutexLock lock(state_->mutex);
        if (state_->started || state_->cancelled)
            return;
    }
    const bool anyConfigured =
        std::any_of(plan.branches.begin(), plan.branches.end(),
                    [](const PlannedBranch& planned) { return planned.branch.has_value(); });
    // Asked here, off the consumer's thread: it may load the client library.
    const std::chrono::milliseconds bound =
        anyConfigured ? visitor_->Bound() : std::chrono::milliseconds(0);

    const MutexLock lock(state_->mutex);
    if (state_->cancelled)
        return;
    state_->started = true;
    state_->bound = bound;
    state_->planError = std::move(plan.error);
    for (PlannedBranch& planned : plan.branches) {
        State::Branch& branch = state_->branches.emplace_back();
        branch.n = planned.n;
        branch.configured = std::move(planned.branch);
    }
    for (State::Branch& branch : state_->branches) {
        if (!branch.configured)
            continue;
        try {
            branch.running = true;
            branch.deadline = Clock::now() + bound;
            State::StartWorker(state_, visitor_, branch, plan.codigoProduto);
        } catch (...) {
            // No thread to run it on: its branch's error, and a later
            // branch's row could never be shown.
            branch.running = false;
            branch.outcome =
                BranchOutcome{BranchOutcome::Kind::Failed, {}, MessageOf(std::current_exception())};
            break;
        }
    }
    if (std::any_of(state_->branches.begin(), state_->branches.end(),
                    [](const State::Branch& branch) { return branch.running; })) {
        try {
            State::StartKeeper(state_);
        } catch (const std::system_error&) {
            // No thread to keep the bound: the visits are only as bounded as
            // the client library keeps them.
        }
    }
    state_->Changed();
}

void BranchVisits::Cancel() {
    std::function<void()> listener;
    {
        const MutexLock lock(state_->mutex);
        state_->cancelled = true;
        listener = std::exchange(state_->listener, {});
        state_->changed.notify_all();
    }
    // Destroyed outside the lock: whatever it holds is the consumer's.
}

bool BranchVisits::WaitFinished(std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    bool finished = false;
    {
        MutexLock lock(state_->mutex);
        while (state_->running != 0 &&
               lock.WaitUntil(state_->changed, deadline) != std::cv_status::timeout) {
        }
        finished = state_->running == 0;
    }
    JoinReturned();
    return finished;
}

void BranchVisits::JoinReturned() {
    std::vector<std::thread> returned;
    {
        const MutexLock lock(state_->mutex);
        for (auto it = state_->threads.begin(); it != state_->threads.end();) {
            if (!it->second.returned) {
                ++it;
                continue;
            }
            returned.push_back(std::move(it->second.handle));
            it = state_->threads.erase(it);
        }
    }
    // Only their exit is left: thread_local destructors, the client library's
    // clean-up for the thread.
    for (std::thread& thread : returned)
        thread.join();
}

void BranchVisits::Listen(std::function<void()> listener) {
    std::function<void()> replaced;
    const MutexLock lock(state_->mutex);
    if (state_->cancelled)
        return; // `listener` goes with this call, outside the lock
    replaced = std::exchange(state_->listener, std::move(listener));
    if (state_->started && state_->listener)
        state_->listener();
}

std::optional<BranchOutcome> BranchVisits::Take(int n) {
    const MutexLock lock(state_->mutex);
    if (!state_->started || state_->cancelled)
        return std::nullopt;
    State::Branch* const branch = state_->Find(n);
    if (branch == nullptr) {
        // The plan ended early at an error: it comes at the next turn.
        const int planned = static_cast<int>(state_->branches.size());
        if (!state_->planError || n != planned + 1 || state_->planErrorGivenOut)
            return std::nullopt;
        state_->planErrorGivenOut = true;
        return BranchOutcome{BranchOutcome::Kind::Failed, {}, *state_->planError};
    }
    if (branch->givenOut)
        return std::nullopt;
    if (!branch->configured) {
        branch->givenOut = true;
        return BranchOutcome{};
    }
    if (!branch->outcome)
        return std::nullopt;
    branch->givenOut = true;
    return std::exchange(branch->outcome, std::nullopt);
}

std::string NoAnswerText(const BranchConnectionSettings& settings,
                         std::chrono::milliseconds bound) {
    std::string server = settings.hostName;
    if (server.empty())
        server = settings.database;
    else if (settings.port != 0)
        server += "/" + std::to_string(settings.port);
    const long long ms = bound.count();
    const std::string wait = ms % 1000 != 0 ? std::to_string(ms) + " milliseconds"
                             : ms == 1000   ? std::string("1 second")
                                            : std::to_string(ms / 1000) + " seconds";
    return "No answer from the server \"" + server + "\" within " + wait +
           " (the Firebird client's ConnectionTimeout).";
}

} // namespace vorn
