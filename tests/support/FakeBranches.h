// Fake branch databases for the sweep's tests and the window's: the branch
// visit as the Firebird layer makes it, over databases told apart by their
// DATABASE setting. Visits run on the sweep's workers, all at once; each waits
// at its database's gate until the test opens it (every gate open unless
// held), and each is logged in the order it began.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisit.h"
#include "core/sweep/ResultTable.h"

namespace vorn::test {

// What one database does.
struct FakeBranch {
    std::string nome;         // NOME_LOJA, for plans made without a file
    std::string connectError; // non-empty: the visit cannot attach, with this text
    std::string openError;    // non-empty: reading the stock fails, with this text
    EstoqueRow result{"", 0, "", 0.0};
};

// Code a worker's thread runs as it exits, after its visit has posted its
// result, as the client library's per-thread clean-up does; it takes a while.
// Counted in a static, which outlives any test's branches.
inline std::atomic<int> threadExitCodeRuns{0};
struct ThreadExitCode {
    ThreadExitCode() = default;
    ThreadExitCode(const ThreadExitCode&) = delete;
    ThreadExitCode& operator=(const ThreadExitCode&) = delete;
    ~ThreadExitCode() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        threadExitCodeRuns.fetch_add(1);
    }
};

class FakeBranches {
  public:
    explicit FakeBranches(std::map<std::string, FakeBranch> byDatabase = {})
        : databases(std::move(byDatabase)) {}
    // Branch n's database named n.
    explicit FakeBranches(const std::map<int, FakeBranch>& byNumber) {
        for (const auto& [n, branch] : byNumber)
            databases[std::to_string(n)] = branch;
    }

    // Set before any visit starts; read by the visits.
    std::map<std::string, FakeBranch> databases;
    // Runs on the visit's worker as it begins, with its database.
    std::function<void(const std::string& database)> onVisit;
    // When set, every row's attachment is ended after the row has been
    // handed over, as the Firebird layer's is, and this runs on the worker
    // as it is ended. A database in endErrors always has such an ending.
    std::function<void(const std::string& database)> onEnd;
    // Ending the attachment fails, with this text, by database.
    std::map<std::string, std::string> endErrors;
    void FailEnd(int n, std::string text) { endErrors[std::to_string(n)] = std::move(text); }

    const FakeBranch& Branch(int n) const { return databases.at(std::to_string(n)); }
    bool Configured(int n) const { return databases.count(std::to_string(n)) != 0; }

    // Every visit waits at its gate from now on.
    void Hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Open(const std::string& database) {
        {
            const std::lock_guard lock(mutex_);
            open_.insert(database);
        }
        changed_.notify_all();
    }
    void Open(int n) { Open(std::to_string(n)); }
    // Every visit plants code that its thread runs when it exits.
    void PlantThreadExitCode() {
        const std::lock_guard lock(mutex_);
        plantThreadExitCode_ = true;
    }

    // The visit: what the database gives for product 123 (any other product
    // is a failure of the test). Logs "visited <database> <password>" as it
    // ends.
    VisitResult Visit(const BranchConnectionSettings& settings, std::int32_t codigoProduto) {
        const std::string& database = settings.Database;
        bool plant = false;
        {
            std::unique_lock lock(mutex_);
            visited_.push_back(database);
            plant = plantThreadExitCode_;
            changed_.notify_all();
        }
        if (plant) {
            thread_local ThreadExitCode atExit;
            static_cast<void>(atExit);
        }
        if (onVisit)
            onVisit(database);
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(10),
                              [&] { return !held_ || open_.count(database) != 0; });
        }
        const FakeBranch& branch = databases.at(database);
        VisitResult result;
        if (codigoProduto != 123) {
            result.message = "unexpected product " + std::to_string(codigoProduto);
        } else if (!branch.connectError.empty()) {
            result.kind = VisitResult::Kind::ConnectionFailed;
            result.message = branch.connectError;
        } else if (!branch.openError.empty()) {
            result.message = branch.openError;
        } else {
            result.kind = VisitResult::Kind::Row;
            result.row = branch.result;
            const auto endError = endErrors.find(database);
            if (onEnd || endError != endErrors.end()) {
                result.ending = [this, database,
                                 error = endError == endErrors.end() ? "" : endError->second] {
                    if (onEnd)
                        onEnd(database);
                    Log("ended " + database);
                    return error.empty() ? std::optional<std::string>()
                                         : std::optional<std::string>(error);
                };
            }
        }
        Log("visited " + database + " " + settings.Password);
        return result;
    }

    // The databases visited, in the order the visits began.
    std::vector<std::string> Visited() {
        const std::lock_guard lock(mutex_);
        return visited_;
    }
    std::size_t VisitCount() {
        const std::lock_guard lock(mutex_);
        return visited_.size();
    }
    // Waits until `count` visits have begun; true when they have.
    bool WaitForVisits(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return visited_.size() >= count; });
    }

    void Log(std::string event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        // Under the lock: a test that has seen the event may end the
        // branches at once.
        changed_.notify_all();
    }
    std::vector<std::string> Events() {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits until `event` has been logged `times` times; true when it has.
    bool WaitForEvent(const std::string& event, std::ptrdiff_t times) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::count(events_.begin(), events_.end(), event) >= times;
        });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> visited_;
    std::vector<std::string> events_;
    std::set<std::string> open_;
    bool held_ = false;
    bool plantThreadExitCode_ = false;
};

} // namespace vorn::test
