#include "core/sweep/VisitHandOver.h"

#include <utility>

namespace vorn {

VisitHandOver::VisitHandOver(std::function<void()> wake) : wake_(std::move(wake)) {}

void VisitHandOver::VisitStarted() {
    const std::lock_guard lock(mutex_);
    ++running_;
}

void VisitHandOver::Post(VisitResult result) {
    {
        const std::lock_guard lock(mutex_);
        postedBranches_.insert(result.n);
        queue_.push_back(std::move(result));
        --running_;
        if (wake_)
            wake_();
    }
    posted_.notify_all();
}

std::vector<VisitResult> VisitHandOver::TakeAll() {
    const std::lock_guard lock(mutex_);
    return std::exchange(queue_, {});
}

void VisitHandOver::Close() {
    std::function<void()> wake;
    {
        const std::lock_guard lock(mutex_);
        wake = std::exchange(wake_, {});
    }
    // Destroyed outside the lock: whatever it holds is the consumer's.
}

bool VisitHandOver::WaitForPost(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, bound, [this] { return !queue_.empty(); });
}

bool VisitHandOver::WaitUntilAllPosted(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, bound, [this] { return running_ == 0; });
}

bool VisitHandOver::HasPosted(int n) {
    const std::lock_guard lock(mutex_);
    return postedBranches_.count(n) != 0;
}

} // namespace vorn
