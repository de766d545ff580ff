// Visits to branch servers, all under way at once, each on a worker thread of
// its own, each held to two bounds by a watchdog thread: reaching the server
// (until the visit reports it is attached) and the whole visit. A visit that
// outlasts a bound is timed out and its worker detached, to finish unseen; the
// network cannot be interrupted from outside, so nothing waits for it.
//
// Every visit ends exactly once, in one of three ways, each a call of the
// VisitSink under the object's lock: Delivered (from the visit's worker),
// TimedOut (from the watchdog) or NotStarted (from Start(), when no thread
// could be made). No call comes once Cancel() has returned.
//
// Threads: Start() and Cancel() on any thread; the object owns the threads it
// makes: those that have returned are joined by WaitFinished() and the
// destructor, one still stuck in the network is detached for the process's
// end to take. The state the workers touch is shared with them, so a
// detached worker that delivers late still has somewhere to deliver to.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/ThreadSafety.h"

namespace vorn {

// How long a visit may take, both counted from its start.
struct VisitBounds {
    std::chrono::milliseconds reach{0}; // until it is attached to the database
    std::chrono::milliseconds whole{0}; // until it has delivered, once attached
};

// Which bound a timed-out visit outlasted.
enum class BoundPassed { Reach, Whole };

// What a visit tells its watchdog, from its worker's thread.
template <class Result> class VisitReport {
  public:
    // Attached to the database: from now on the whole-visit bound applies.
    virtual void Attached() = 0;
    // What the visit found. Only the first call counts, and none after a
    // bound has passed.
    virtual void Deliver(Result result) = 0;

  protected:
    ~VisitReport() = default;
};

// Where visits end. Called under the BoundedVisits' lock: record and return,
// never call back into the BoundedVisits.
template <class Result> class VisitSink {
  public:
    virtual void Delivered(std::size_t index, Result result) = 0;
    // Visit `index` outlasted `bound`, the one `passed` names.
    virtual void TimedOut(std::size_t index, BoundPassed passed,
                          std::chrono::milliseconds bound) = 0;
    // No thread could be made for visit `index`: `reason` says why.
    virtual void NotStarted(std::size_t index, const std::string& reason) = 0;

  protected:
    ~VisitSink() = default;
};

template <class Result> class BoundedVisits {
  public:
    using Visit = std::function<void(VisitReport<Result>&)>;

    BoundedVisits() : state_(std::make_shared<State>()) {}
    BoundedVisits(const BoundedVisits&) = delete;
    BoundedVisits& operator=(const BoundedVisits&) = delete;
    // Cancels, joins the threads that have returned and detaches the others.
    ~BoundedVisits() {
        Cancel();
        JoinReturned();
        const MutexLock lock(state_->mutex);
        for (auto& [id, thread] : state_->threads)
            thread.handle.detach();
    }

    // Starts every visit, each on a worker of its own, below normal priority
    // (they wait on the network; the user's window comes first), and the
    // watchdog that holds them to `bounds`. When a thread cannot be made,
    // that visit and every later one end NotStarted; without the watchdog's
    // thread none is started. `sink` must outlive Cancel(). Once, and not
    // after Cancel().
    void Start(std::vector<Visit> visits, VisitBounds bounds, VisitSink<Result>& sink) {
        const MutexLock lock(state_->mutex);
        if (state_->started || state_->cancelled)
            return;
        state_->started = true;
        state_->sink = &sink;
        state_->bounds = bounds;
        state_->visits.resize(visits.size());
        std::optional<std::string> failed;
        if (!visits.empty())
            failed = StartThread(state_, [self = state_] { self->Watch(); });
        for (std::size_t i = 0; i < visits.size(); ++i) {
            typename State::Running& running = state_->visits[i];
            running.started = Clock::now();
            if (!failed)
                failed = StartThread(state_, [self = state_, i, visit = std::move(visits[i])] {
                    Report report(self, i);
                    visit(report);
                });
            if (failed) {
                running.ended = true;
                sink.NotStarted(i, *failed);
            }
        }
        state_->changed.notify_all();
    }

    // No sink call comes once this returns; visits still running finish
    // unseen. Any thread, any number of times.
    void Cancel() {
        const MutexLock lock(state_->mutex);
        state_->cancelled = true;
        state_->sink = nullptr;
        state_->changed.notify_all();
    }

    // Waits up to `bound` until every thread has returned, code run at a
    // thread's exit included, and joins them; true when none runs. A normal
    // process exit is safe after true.
    [[nodiscard]] bool WaitFinished(std::chrono::milliseconds bound) {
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

  private:
    using Clock = std::chrono::steady_clock;

    struct State {
        struct Running {
            Clock::time_point started;
            bool attached = false;
            bool ended = false; // its sink call has been made
        };
        struct Thread {
            std::thread handle;
            bool returned = false; // its function has returned: joining it is quick
        };

        void Attached(std::size_t index) {
            const MutexLock lock(mutex);
            visits.at(index).attached = true;
            changed.notify_all();
        }
        void Deliver(std::size_t index, Result result) {
            const MutexLock lock(mutex);
            Running& running = visits.at(index);
            if (running.ended)
                return;
            running.ended = true;
            if (sink)
                sink->Delivered(index, std::move(result));
            changed.notify_all();
        }
        void Returned(int id) {
            const MutexLock lock(mutex);
            threads.at(id).returned = true;
            --running;
            changed.notify_all();
        }
        // The watchdog: times out each visit whose bound passes, until none
        // is left running or the visits are cancelled.
        void Watch() {
            MutexLock lock(mutex);
            while (!cancelled) {
                std::optional<std::size_t> first;
                Clock::time_point firstDeadline;
                for (std::size_t i = 0; i < visits.size(); ++i) {
                    const Running& running = visits[i];
                    if (running.ended)
                        continue;
                    const Clock::time_point deadline = Deadline(running);
                    if (!first || deadline < firstDeadline) {
                        first = i;
                        firstDeadline = deadline;
                    }
                }
                if (!first)
                    return;
                if (Clock::now() < firstDeadline) {
                    (void)lock.WaitUntil(changed, firstDeadline);
                    continue;
                }
                Running& running = visits[*first];
                running.ended = true;
                if (sink)
                    sink->TimedOut(*first,
                                   running.attached ? BoundPassed::Whole : BoundPassed::Reach,
                                   Bound(running));
            }
        }
        // The bound that holds for a visit now. The whole visit never has
        // less time than reaching the server.
        std::chrono::milliseconds Bound(const Running& running) const VORN_REQUIRES(mutex) {
            return running.attached ? std::max(bounds.whole, bounds.reach) : bounds.reach;
        }
        Clock::time_point Deadline(const Running& running) const VORN_REQUIRES(mutex) {
            return running.started + Bound(running);
        }

        Mutex mutex;
        std::condition_variable changed;
        bool started VORN_GUARDED_BY(mutex) = false;
        bool cancelled VORN_GUARDED_BY(mutex) = false;
        VisitSink<Result>* sink VORN_GUARDED_BY(mutex) = nullptr;
        VisitBounds bounds VORN_GUARDED_BY(mutex);
        std::vector<Running> visits VORN_GUARDED_BY(mutex);
        std::map<int, Thread> threads VORN_GUARDED_BY(mutex); // by a number of their own
        int nextThread VORN_GUARDED_BY(mutex) = 0;
        int running VORN_GUARDED_BY(mutex) = 0; // threads whose function has not returned
    };

    // The report a visit's worker holds.
    class Report final : public VisitReport<Result> {
      public:
        Report(std::shared_ptr<State> state, std::size_t index)
            : state_(std::move(state)), index_(index) {}
        void Attached() override { state_->Attached(index_); }
        void Deliver(Result result) override { state_->Deliver(index_, std::move(result)); }

      private:
        std::shared_ptr<State> state_;
        std::size_t index_;
    };

    // Runs `body` on a thread of its own, which marks its end; the reason
    // when no thread could be made.
    template <class Body>
    static std::optional<std::string> StartThread(const std::shared_ptr<State>& self, Body body)
        VORN_REQUIRES(self->mutex) {
        const int id = self->nextThread;
        try {
            self->threads[id].handle = std::thread([self, id, body = std::move(body)]() mutable {
                platform::RunBelowNormalPriority();
                body();
                self->Returned(id);
            });
        } catch (const std::system_error& error) {
            self->threads.erase(id);
            return std::string(error.what());
        }
        ++self->nextThread;
        ++self->running;
        return std::nullopt;
    }

    void JoinReturned() {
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
        // Only their exit is left: thread_local destructors, the client
        // library's clean-up for the thread.
        for (std::thread& thread : returned)
            thread.join();
    }

    std::shared_ptr<State> state_;
};

} // namespace vorn
