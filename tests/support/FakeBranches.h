// Fake branch databases behind the program's own BranchVisitor interface, for
// the tests of the sweep and the window, and the configuration file that
// names them. Databases are told apart by their DATABASE setting. Visits run
// on the sweep's workers, all at once, and each is logged as it goes:
// "visit <db>" as it begins, "delivered <db>" once it has handed over what
// it found, "ending <db>" when its end hangs, and "ended <db>" as it returns.
//
// A visit that reaches its database reports it attached at once, and can be
// held back four ways:
// - at its gate, once attached (if it can be) and before it delivers, while
//   the gates are held (Hold()) and its own is not open (Open()): a slow
//   server the test lets answer;
// - stuck (FakeBranch::stuck), never attaching until Release(): a server
//   that has gone silent before the attachment;
// - stuck once attached (FakeBranch::stuckAttached), never delivering until
//   Release(): a server that stops answering in the middle of the query;
// - silent after the fetch (FakeBranch::silentAfterFetch): it delivers at
//   once, then its end (commit and detach) hangs until Release(), as with a
//   server that stops answering right after the row has been read.
// Release() lets every visit go on, so that a test can leave nothing behind;
// a stuck visit then delivers as it would have. As a last resort every wait
// of a visit gives up after a minute.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisitor.h"
#include "core/sweep/SweepPlan.h"
#include "platform/ThreadSafety.h"
#include "support/Helpers.h"

namespace vorn::test {

// What one database does when visited.
struct FakeBranch {
    std::string nome;              // NOME_LOJA in Configuration()
    std::string connectError;      // non-empty: attaching fails with this text
    std::string readError;         // non-empty: reading the row fails with this text
    EstoqueRow row{};              // what a visit finds otherwise (LOJA is the sweep's)
    bool stuck = false;            // neither attaches nor delivers until Release()
    bool silentAfterFetch = false; // delivers, then its end hangs until Release()
    bool stuckAttached = false;    // attaches, then delivers nothing until Release()
};

// Code a worker's thread runs as it exits, after its visit has delivered, as
// the client library's per-thread clean-up does; it takes a while. Counted in
// a static, which outlives any test's branches.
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

class FakeBranches : public BranchVisitor {
  public:
    // What one visit was asked for.
    struct Request {
        BranchConnectionSettings settings;
        std::int32_t codigoProduto = 0;
    };

    explicit FakeBranches(std::map<std::string, FakeBranch> byDatabase = {})
        : databases(std::move(byDatabase)) {}
    // Branch n's database named n, as Configuration() names it.
    [[nodiscard]] static std::shared_ptr<FakeBranches>
    ByNumber(const std::map<int, FakeBranch>& byNumber) {
        auto branches = std::make_shared<FakeBranches>();
        for (const auto& [n, branch] : byNumber)
            branches->databases[std::to_string(n)] = branch;
        return branches;
    }

    // Set before any visit starts; read by the visits.
    std::map<std::string, FakeBranch> databases;
    // Runs on the visit's worker as it begins, with its database.
    std::function<void(const std::string& database)> onVisit;
    // The product every visit is expected to be asked for; any other is a
    // failure of the visit, with the text "unexpected product <code>".
    std::int32_t expectedProduct = 123;

    // The configuration file's text for these databases: for each database
    // named 1 to 10, a section VORNBASE<n> with NOME_LOJA its `nome`,
    // DATABASE n, SERVER servidor<n>, PORT 3050, USER SYSDBA and PASSWORD
    // segredo; the other branches are not configured.
    [[nodiscard]] std::string Configuration() const {
        std::string text;
        for (int n = 1; n <= kBranchCount; ++n) {
            const auto found = databases.find(std::to_string(n));
            if (found == databases.end())
                continue;
            text += "[VORNBASE" + found->first + "]\nNOME_LOJA=" + found->second.nome +
                    "\nDATABASE=" + found->first + "\nSERVER=servidor" + found->first +
                    "\nPORT=3050\nUSER=SYSDBA\nPASSWORD=segredo\n";
        }
        return text;
    }

    // BranchVisitor: what Bounds() answers (ten minutes each unless set) and
    // how often it was asked.
    void SetBounds(VisitBounds bounds) {
        const MutexLock lock(mutex_);
        bounds_ = bounds;
    }
    [[nodiscard]] int BoundsAsked() {
        const MutexLock lock(mutex_);
        return boundsAsked_;
    }
    [[nodiscard]] VisitBounds Bounds() override {
        const MutexLock lock(mutex_);
        ++boundsAsked_;
        return bounds_;
    }

    // Every visit waits at its gate from now on, until it is opened.
    void Hold() {
        const MutexLock lock(mutex_);
        held_ = true;
    }
    void Open(const std::string& database) {
        const MutexLock lock(mutex_);
        open_.insert(database);
        changed_.notify_all();
    }
    void Open(int n) { Open(std::to_string(n)); }
    // Every gate opens, every stuck visit delivers, every hanging end returns.
    void Release() {
        const MutexLock lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Every visit plants code that its thread runs when it exits.
    void PlantThreadExitCode() {
        const MutexLock lock(mutex_);
        plantThreadExitCode_ = true;
    }

    void Visit(const BranchConnectionSettings& settings, std::int32_t codigoProduto,
               VisitReport<BranchResult>& report) override {
        const std::string database = settings.database;
        bool plant = false;
        {
            const MutexLock lock(mutex_);
            requests_.push_back({settings, codigoProduto});
            events_.push_back("visit " + database);
            plant = plantThreadExitCode_;
            changed_.notify_all();
        }
        if (plant) {
            thread_local ThreadExitCode atExit;
            static_cast<void>(atExit);
        }
        if (onVisit)
            onVisit(database);

        const auto found = databases.find(database);
        const FakeBranch branch = found == databases.end() ? FakeBranch{} : found->second;
        if (branch.stuck)
            WaitUntil([] { return false; });

        BranchResult result;
        if (found == databases.end()) {
            result.kind = BranchResult::Kind::ConnectionFailed;
            result.message = "no database " + database;
        } else if (codigoProduto != expectedProduct) {
            result.message = "unexpected product " + std::to_string(codigoProduto);
        } else if (!branch.connectError.empty()) {
            result.kind = BranchResult::Kind::ConnectionFailed;
            result.message = branch.connectError;
        } else if (!branch.readError.empty()) {
            result.message = branch.readError;
        } else {
            result.kind = BranchResult::Kind::Row;
            result.row = branch.row;
        }
        const bool attached = result.kind != BranchResult::Kind::ConnectionFailed;
        if (attached) {
            report.Attached();
            if (branch.stuckAttached)
                WaitUntil([] { return false; });
        }
        WaitUntil([&]() VORN_REQUIRES(mutex_) { return !held_ || open_.count(database) != 0; });
        report.Deliver(std::move(result));
        Log("delivered " + database);
        if (attached && branch.silentAfterFetch) {
            Log("ending " + database);
            WaitUntil([] { return false; });
        }
        Log("ended " + database);
    }

    // What each visit was asked for, in the order the visits began.
    [[nodiscard]] std::vector<Request> Requests() {
        const MutexLock lock(mutex_);
        return requests_;
    }
    // The databases visited, in the order the visits began.
    [[nodiscard]] std::vector<std::string> Visited() {
        const MutexLock lock(mutex_);
        std::vector<std::string> visited;
        for (const Request& request : requests_)
            visited.push_back(request.settings.database);
        return visited;
    }
    [[nodiscard]] std::size_t VisitCount() {
        const MutexLock lock(mutex_);
        return requests_.size();
    }
    // Waits up to ten seconds until `count` visits have begun; true when they have.
    [[nodiscard]] bool WaitForVisits(std::size_t count) {
        return WaitFor([&]() VORN_REQUIRES(mutex_) { return requests_.size() >= count; });
    }

    void Log(std::string event) {
        const MutexLock lock(mutex_);
        events_.push_back(std::move(event));
        // Under the lock: a test that has seen the event may drop the
        // branches at once.
        changed_.notify_all();
    }
    [[nodiscard]] std::vector<std::string> Events() {
        const MutexLock lock(mutex_);
        return events_;
    }
    // Waits up to ten seconds until `event` has been logged `times` times;
    // true when it has.
    [[nodiscard]] bool WaitForEvent(const std::string& event, std::ptrdiff_t times = 1) {
        return WaitFor([&]() VORN_REQUIRES(mutex_) {
            return std::count(events_.begin(), events_.end(), event) >= times;
        });
    }

  private:
    // A visit's wait: until `ready` or Release(), at most a minute.
    template <class Ready> void WaitUntil(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        MutexLock lock(mutex_);
        while (!released_ && !ready() &&
               lock.WaitUntil(changed_, deadline) != std::cv_status::timeout) {
        }
    }
    // A test's wait: until `ready`, at most ten seconds.
    template <class Ready> bool WaitFor(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        MutexLock lock(mutex_);
        while (!ready()) {
            if (lock.WaitUntil(changed_, deadline) == std::cv_status::timeout)
                return ready();
        }
        return true;
    }

    Mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_ VORN_GUARDED_BY(mutex_);
    std::vector<std::string> events_ VORN_GUARDED_BY(mutex_);
    std::set<std::string> open_ VORN_GUARDED_BY(mutex_);
    bool held_ VORN_GUARDED_BY(mutex_) = false;
    bool released_ VORN_GUARDED_BY(mutex_) = false;
    bool plantThreadExitCode_ VORN_GUARDED_BY(mutex_) = false;
    VisitBounds bounds_ VORN_GUARDED_BY(mutex_){std::chrono::minutes(10), std::chrono::minutes(10)};
    int boundsAsked_ VORN_GUARDED_BY(mutex_) = 0;
};

// The configuration file naming a set of fake databases, in a folder of its
// own for as long as the object lives.
class FakeConfiguration {
  public:
    explicit FakeConfiguration(const FakeBranches& branches)
        : FakeConfiguration(branches.Configuration()) {}
    explicit FakeConfiguration(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    [[nodiscard]] const std::string& Path() const { return path_; }

  private:
    TempFolder folder_{"vorn-fake-branches"};
    std::string path_ = folder_.Folder() + "FILIAIS-fake.ini";
};

} // namespace vorn::test
