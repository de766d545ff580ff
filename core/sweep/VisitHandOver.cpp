/*
 * Passes visit results from workers to a consumer through one queue guarded by one mutex. Post,
 * HandOver and PostEnd all go through Queue, which adds the entries, calls the wake-up and then
 * releases the waiting calls; TakeAll empties the queue. VisitStarted must precede the visit's
 * end, since the running count is what WaitUntilAllPosted watches.
 */
#include "core/sweep/VisitHandOver.h"

#include <utility>

namespace vorn {

VisitHandOver::VisitHandOver(std::function<void()> wake) : wake_(std::move(wake)) {}

void VisitHandOver::SetWake(std::function<void()> wake) {
    // Declared before the lock so that the old callback is destroyed after the mutex is released.
    std::function<void()> replaced;
    {
        const MutexLock lock(mutex_);
        if (closed_)
            return; // `wake` goes with this call, outside the lock
        replaced = std::exchange(wake_, std::move(wake));
        if (wake_ && !queue_.empty())
            wake_();
    }
}

void VisitHandOver::VisitStarted() {
    const MutexLock lock(mutex_);
    ++running_;
}

void VisitHandOver::Post(VisitResult result) {
    const int n = result.n;
    Queue(&result, n, std::nullopt);
}

void VisitHandOver::HandOver(VisitResult result) {
    // 0 records no end: the visit still counts as running until PostEnd.
    Queue(&result, 0, std::nullopt);
}

void VisitHandOver::PostEnd(int n, std::optional<std::string> failure) {
    Queue(nullptr, n, std::move(failure));
}

void VisitHandOver::Queue(VisitResult* result, int endOf, std::optional<std::string> failure) {
    {
        const MutexLock lock(mutex_);
        if (result)
            queue_.push_back(std::move(*result));
        // Post for branch 3 queues its result and then an Ended entry with n 3; PostEnd for 3 with
        // a failure queues just an EndFailed entry carrying the text.
        if (endOf != 0) {
            VisitResult end;
            end.n = endOf;
            end.kind = failure ? VisitResult::Kind::EndFailed : VisitResult::Kind::Ended;
            end.message = std::move(failure).value_or(std::string());
            queue_.push_back(std::move(end));
            postedBranches_.insert(endOf);
            --running_;
        }
        if (wake_)
            wake_();
    }
    // Both waits share this condition but test different things, so waking a single waiter could
    // pick the wrong one.
    posted_.notify_all();
}

std::vector<VisitResult> VisitHandOver::TakeAll() {
    const MutexLock lock(mutex_);
    return std::exchange(queue_, {});
}

void VisitHandOver::Close() {
    std::function<void()> wake;
    {
        const MutexLock lock(mutex_);
        wake = std::exchange(wake_, {});
        closed_ = true;
    }
    // Destroyed outside the lock: whatever it holds is the consumer's.
}

bool VisitHandOver::WaitForPost(std::chrono::milliseconds bound) {
    // Fixed once, so wake-ups that do not satisfy the wait cannot lengthen it.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    MutexLock lock(mutex_);
    while (queue_.empty()) {
        if (lock.WaitUntil(posted_, deadline) == std::cv_status::timeout)
            return !queue_.empty();
    }
    return true;
}

bool VisitHandOver::WaitUntilAllPosted(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    MutexLock lock(mutex_);
    while (running_ != 0) {
        if (lock.WaitUntil(posted_, deadline) == std::cv_status::timeout)
            return running_ == 0;
    }
    return true;
}

bool VisitHandOver::HasPosted(int n) {
    const MutexLock lock(mutex_);
    return postedBranches_.count(n) != 0;
}

} // namespace vorn
