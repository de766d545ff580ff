// The visits of one sweep: every configured branch of a plan visited at once,
// each on a worker thread of its own with a connection of its own, and what
// they find kept for the window's thread to take in branch order. A visit
// that takes longer than the visitor's bound counts as a connection failure
// and its worker is let go.
//
// Threads: Start() may run on any thread (the program plans off the window's
// thread); Take() and Listen() run on the consumer's. Workers share only
// `State` with the rest, so a worker let go still has somewhere to deliver.
// The object owns its threads: those that have ended are joined by
// WaitFinished() and the destructor; one still running then (stuck in the
// network) is let go, for the process's end to take.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/sweep/BranchVisit.h"
#include "core/sweep/SweepPlan.h"

namespace vorn {

// What the sweep shows at one branch's turn.
struct BranchOutcome {
    enum class Kind {
        NotConfigured,    // nothing to show
        Row,              // `row`, its LOJA the branch's display name
        ConnectionFailed, // the connection error box with `message`
        Failed,           // the error `message` ends the sweep here
    };
    Kind kind = Kind::NotConfigured;
    EstoqueRow row;
    std::string message;
};

class BranchVisits {
  public:
    explicit BranchVisits(std::shared_ptr<BranchVisitor> visitor);
    BranchVisits(const BranchVisits&) = delete;
    BranchVisits& operator=(const BranchVisits&) = delete;
    // Cancels, joins the threads that have ended and lets the others go.
    ~BranchVisits();

    // Starts a visit for every configured branch of `plan`, each on a worker
    // of its own. One that has not delivered within the visitor's Bound() of
    // its start is a connection failure whose text names its server and the
    // bound. A visit that cannot be started (no thread for it) is its
    // branch's error, and no later one is started. Any thread; once, and not
    // after Cancel().
    void Start(SweepPlan plan);

    // Nothing more is given out and the listener is not called again once
    // this returns; visits still running finish unseen. Any thread.
    void Cancel();

    // Waits up to `bound` until every worker has ended, code run at a
    // thread's exit included, and joins them; true when none runs. A normal
    // process exit is safe after true.
    bool WaitFinished(std::chrono::milliseconds bound);

    // `listener` is called on whichever thread has something new to give
    // out (the plan, a visit's result, a bound passed), and at once when
    // something is waiting. It runs under the object's lock: it must only
    // arrange for the consumer to look (a queued call) and return.
    void Listen(std::function<void()> listener);

    // Branch n's outcome once it is known, given out once; nothing while its
    // visit runs or before Start().
    [[nodiscard]] std::optional<BranchOutcome> Take(int n);

  private:
    struct State;
    void JoinReturned();

    std::shared_ptr<BranchVisitor> visitor_;
    std::shared_ptr<State> state_;
};

// The text of a visit that outlasted `bound`.
[[nodiscard]] std::string NoAnswerText(const BranchConnectionSettings& settings,
                                       std::chrono::milliseconds bound);

} // namespace vorn
