// The event loop of a SweepView outside Qt: tasks posted from any thread
// (RunSoon) wait for the thread that runs the sweep to run them, as queued
// calls wait for the window's event loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <utility>

#include "platform/ThreadSafety.h"

namespace vorn::test {

class TaskQueue {
  public:
    using Task = std::function<void()>;
    // How a task is run: at once, or inside a handler of the caller's.
    using Runner = std::function<void(const Task&)>;

    void Post(Task task) {
        const MutexLock lock(mutex_);
        tasks_.push_back(std::move(task));
        ++posted_;
        changed_.notify_all();
    }

    // Runs the tasks posted so far, and those they post.
    void RunPending(const Runner& run = RunAtOnce) {
        while (true) {
            Task task;
            {
                const MutexLock lock(mutex_);
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            run(task);
        }
    }

    // Runs tasks as they come until `done()` holds, up to `deadline`; true
    // when it held.
    bool RunUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline,
                  const Runner& run = RunAtOnce) {
        while (true) {
            RunPending(run);
            if (done())
                return true;
            MutexLock lock(mutex_);
            if (tasks_.empty() && lock.WaitUntil(changed_, deadline) == std::cv_status::timeout)
                return false;
        }
    }

    // Tasks posted so far.
    int Posted() {
        const MutexLock lock(mutex_);
        return posted_;
    }

  private:
    static void RunAtOnce(const Task& task) { task(); }

    Mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_ VORN_GUARDED_BY(mutex_);
    int posted_ VORN_GUARDED_BY(mutex_) = 0;
};

} // namespace vorn::test
