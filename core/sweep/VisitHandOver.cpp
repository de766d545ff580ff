#include "core/sweep/VisitHandOver.h"

#include <utility>

namespace vorn {

VisitHandOver::VisitHandOver(std::function<void()> wake) : wake_(std::move(wake)) {}

void VisitHandOver::VisitStarted() {
    const MutexLock lock(mutex_);
    ++running_;
}

void VisitHandOver::Post(VisitResult result) {
    {
        const MutexLock lock(mutex_);
        postedBranches_.insert(result.n);
        queue_.push_back(std::move(result));
        --running_;
        if (wake_)
            wake_();
    }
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
    }
    // Destroyed outside the lock: whatever it holds is the consumer's.
}

bool VisitHandOver::WaitForPost(std::chrono::milliseconds bound) {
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
