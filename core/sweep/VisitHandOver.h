// The one place where worker threads and the user-interface thread meet:
// finished branch visits are queued here under a lock, and each arrival wakes
// the consumer. Shared between the sweep and its workers, so a worker whose
// window has gone still has somewhere to put its result.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/sweep/BranchVisit.h"
#include "platform/ThreadSafety.h"

namespace vorn {

class VisitHandOver {
  public:
    // `wake` runs on the posting worker's thread, under the hand-over's lock,
    // after each arrival; it must only arrange for the consumer to run later
    // (post an event) and return. The lock is what lets Close() guarantee
    // that no wake-up is running or will run once it has returned.
    explicit VisitHandOver(std::function<void()> wake = {});
    VisitHandOver(const VisitHandOver&) = delete;
    VisitHandOver& operator=(const VisitHandOver&) = delete;

    // The wake-up from now on, unless Close() has run; called at once when
    // something is waiting to be taken.
    void SetWake(std::function<void()> wake);
    // The consumer's side: one more visit is under way.
    void VisitStarted();
    // The worker's side, once it has let go of its connection: its result
    // and the record of its end, together. Its thread is still ending when
    // this returns.
    void Post(VisitResult result);
    // The worker's side, with its row read and its attachment still to be
    // ended: the result alone.
    void HandOver(VisitResult result);
    // The worker's side, once it has ended the attachment of the result it
    // handed over and let go of it: `failure` is the error's text, if any.
    void PostEnd(int n, std::optional<std::string> failure);
    // Everything posted since the last call, in arrival order.
    [[nodiscard]] std::vector<VisitResult> TakeAll();
    // No wake-up from now on; results still arriving are kept unread.
    void Close();

    // Blocks until something has been posted and not yet taken, or until
    // `bound` has passed; true when there is something.
    bool WaitForPost(std::chrono::milliseconds bound);
    // Blocks until every started visit has posted, or until `bound` has
    // passed; true when none is left running.
    bool WaitUntilAllPosted(std::chrono::milliseconds bound);
    // Whether branch n's visit has posted its end (taken or not).
    [[nodiscard]] bool HasPosted(int n);

  private:
    // Queues `result`, then the end of branch `endOf` unless it is 0.
    void Queue(VisitResult* result, int endOf, std::optional<std::string> failure);

    Mutex mutex_;
    std::condition_variable posted_;
    std::function<void()> wake_ VORN_GUARDED_BY(mutex_);
    std::vector<VisitResult> queue_ VORN_GUARDED_BY(mutex_);
    std::set<int> postedBranches_ VORN_GUARDED_BY(mutex_);
    int running_ VORN_GUARDED_BY(mutex_) = 0;
    bool closed_ VORN_GUARDED_BY(mutex_) = false;
};

} // namespace vorn
