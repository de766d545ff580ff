// The sweep's view outside Qt, the one hand-written view, for the core tests
// and the benchmark: every call is recorded, as one line of the log ("row ...",
// "progress <n>", "box ...", "finished", "failed ...") and in fields of its
// own, and its event loop is a queue of the tasks the sweep posts with
// RunSoon(), run on the thread that calls RunPending() or RunToTheEnd(), as
// queued calls wait for the window's event loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/sweep/StockSweep.h"
#include "platform/ThreadSafety.h"

namespace vorn::test {

// A row as the log shows it: LOJA|CODPRODUTO|NOMEPRODUTO|ESTOQUE (%g).
inline std::string RowLine(const EstoqueRow& row) {
    char stock[32];
    std::snprintf(stock, sizeof stock, "%g", row.ESTOQUE);
    return row.LOJA + "|" + std::to_string(row.CODPRODUTO) + "|" + row.NOMEPRODUTO + "|" + stock;
}

class RecordingView final : public SweepView {
  public:
    void AppendRow(const EstoqueRow& row) override {
        rows.push_back(row);
        log.push_back("row " + RowLine(row));
    }
    void SetProgress(int position) override {
        progress = position;
        log.push_back("progress " + std::to_string(position));
    }
    void ShowConnectionError(const std::string& message) override {
        boxes.push_back(message);
        log.push_back("box " + message);
        if (inBox)
            inBox();
    }
    void SweepFinished() override { log.push_back("finished"); }
    void SweepFailed(const std::string& message) override { log.push_back("failed " + message); }
    void RunSoon(std::function<void()> task) override {
        const MutexLock lock(mutex_);
        tasks_.push_back(std::move(task));
        ++posted_;
        changed_.notify_all();
    }

    // Runs the tasks posted so far, and those they post.
    void RunPending() {
        while (true) {
            std::function<void()> task;
            {
                const MutexLock lock(mutex_);
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    // Runs tasks as they come until the sweep has finished or failed, at
    // most `limit`; true when it has.
    bool RunToTheEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            RunPending();
            if (Ended())
                return true;
            MutexLock lock(mutex_);
            if (tasks_.empty() && lock.WaitUntil(changed_, deadline) == std::cv_status::timeout)
                return false;
        }
    }

    [[nodiscard]] bool Ended() const {
        return !log.empty() && (log.back() == "finished" || log.back().starts_with("failed "));
    }
    // Tasks posted so far.
    [[nodiscard]] int Posted() {
        const MutexLock lock(mutex_);
        return posted_;
    }

    // The view's thread only.
    std::vector<std::string> log;
    std::vector<EstoqueRow> rows;
    std::vector<std::string> boxes;
    int progress = 0;
    std::function<void()> inBox; // runs while the box is open

  private:
    Mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_ VORN_GUARDED_BY(mutex_);
    int posted_ VORN_GUARDED_BY(mutex_) = 0;
};

} // namespace vorn::test
