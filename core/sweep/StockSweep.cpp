#include "core/sweep/StockSweep.h"

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/text/Errors.h"

namespace vorn {

StockSweep::StockSweep(SweepView& view, BranchVisitor visit, std::int32_t codigoProduto,
                       std::function<void()> wake)
    : view_(&view), visit_(std::move(visit)), codigoProduto_(codigoProduto),
      handOver_(std::make_shared<VisitHandOver>(std::move(wake))) {}

StockSweep::StockSweep(BranchVisitor visit, std::int32_t codigoProduto)
    : visit_(std::move(visit)), codigoProduto_(codigoProduto),
      handOver_(std::make_shared<VisitHandOver>()) {}

void StockSweep::Attach(SweepView& view, std::function<void()> wake) {
    view_ = &view;
    handOver_->SetWake(std::move(wake));
}

StockSweep::~StockSweep() {
    handOver_->Close();
    JoinFinishedWorkers();
    // Stuck in the network, perhaps for minutes: neither the window nor the
    // program's exit waits for them.
    for (auto& [n, worker] : workers_)
        worker.detach();
}

void StockSweep::Begin(SweepPlanSource& source) {
    if (begun_)
        return;
    begun_ = true;
    try {
        ReadPlan(source);
    } catch (...) {
        End();
        throw;
    }
    if (!ViewOpen()) {
        // Closed at a message point while reading the plan: nothing to visit.
        End();
        return;
    }
    StartVisits();
}

bool StockSweep::Start(SweepPlanSource& source) {
    if (view_ == nullptr)
        return false;
    Begin(source);
    presenting_ = true;
    return Consume();
}

void StockSweep::ReadPlan(SweepPlanSource& source) {
    IniFile configuration;
    try {
        configuration = source.ReadConfiguration();
    } catch (...) {
        // Where the first branch's lookup would have met it.
        Step step;
        step.n = 1;
        step.error = std::current_exception();
        plan_.push_back(std::move(step));
        return;
    }
    if (!ViewOpen())
        return; // closed while the file was read
    for (int n = 1; n <= kBranchCount; ++n) {
        Step step;
        step.n = n;
        try {
            step.branch = source.ConfigurarFilial(n, configuration);
        } catch (...) {
            // Shown at this branch's turn, after the earlier branches' rows.
            step.error = std::current_exception();
            plan_.push_back(std::move(step));
            return;
        }
        plan_.push_back(std::move(step));
        if (!ViewOpen())
            return;
    }
}

void StockSweep::StartVisits() {
    for (const Step& step : plan_) {
        // The sweep ends at a branch whose visit could not start: a later
        // one's result could never be shown.
        if (step.branch && !StartVisit(step))
            return;
    }
}

bool StockSweep::StartVisit(const Step& step) {
    handOver_->VisitStarted();
    try {
        // The worker owns its copies of what it needs; the hand-over is
        // shared, so that a worker the sweep has let go still has somewhere
        // to post.
        workers_.emplace(
            step.n, std::thread([handOver = handOver_, visit = visit_,
                                 settings = step.branch->settings, nomeLoja = step.branch->nomeLoja,
                                 codigoProduto = codigoProduto_, n = step.n] {
                VisitResult result = visit(settings, codigoProduto);
                VisitEnding ending = std::exchange(result.ending, {});
                result.n = n;
                result.row.LOJA = nomeLoja;
                if (!ending) {
                    handOver->Post(std::move(result));
                    return;
                }
                // The row goes out first; ending the attachment costs round
                // trips that only an error of theirs would make worth waiting for.
                handOver->HandOver(std::move(result));
                std::optional<std::string> failure;
                try {
                    failure = ending();
                } catch (...) {
                    failure = MessageOf(std::current_exception());
                }
                ending = {}; // the attachment let go of before its end is told
                handOver->PostEnd(n, std::move(failure));
            }));
        return true;
    } catch (...) {
        // No thread to run it on: this branch's error, shown at its turn.
        VisitResult failed;
        failed.n = step.n;
        failed.kind = VisitResult::Kind::Failed;
        failed.message = MessageOf(std::current_exception());
        handOver_->Post(std::move(failed));
        return false;
    }
}

bool StockSweep::Consume() {
    if (consuming_ || ended_ || !presenting_)
        return false;
    consuming_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{consuming_};

    while (!ended_) {
        if (!ViewOpen()) {
            End();
            return false;
        }
        // The branch shown last had its attachment ended where the next
        // branch number, or the end of the sweep, would have disconnected it.
        if (awaitingEnd_ != 0) {
            const auto end = ends_.find(awaitingEnd_);
            if (end == ends_.end()) {
                Fetch();
                if (ends_.count(awaitingEnd_) == 0)
                    return false;
                continue;
            }
            const VisitResult ended = std::move(end->second);
            ends_.erase(end);
            awaitingEnd_ = 0;
            if (ended.kind == VisitResult::Kind::EndFailed) {
                End();
                throw Error(ended.message);
            }
        }
        if (next_ == plan_.size()) {
            End();
            return true;
        }
        const Step& step = plan_[next_];
        if (step.error) {
            End();
            std::rethrow_exception(step.error);
        }
        if (step.branch) {
            if (!Arrived(step.n))
                return false;
            if (!Show(step))
                return false;
        }
        view_->SetProgress(step.n);
        ++next_;
    }
    return false;
}

bool StockSweep::Arrived(int n) {
    if (arrived_.count(n) == 0)
        Fetch();
    return arrived_.count(n) != 0;
}

void StockSweep::Fetch() {
    for (VisitResult& result : handOver_->TakeAll()) {
        const bool end =
            result.kind == VisitResult::Kind::Ended || result.kind == VisitResult::Kind::EndFailed;
        (end ? ends_ : arrived_).emplace(result.n, std::move(result));
    }
}

bool StockSweep::Show(const Step& step) {
    const VisitResult result = std::move(arrived_.at(step.n));
    arrived_.erase(step.n);
    switch (result.kind) {
    case VisitResult::Kind::Row:
        view_->AppendRow(result.row);
        awaitingEnd_ = step.n;
        return true;
    case VisitResult::Kind::ConnectionFailed:
        view_->ShowConnectionError(step.n, result.message);
        if (!ViewOpen()) {
            End();
            return false;
        }
        return true;
    case VisitResult::Kind::Failed:
    case VisitResult::Kind::Ended:
    case VisitResult::Kind::EndFailed:
        break;
    }
    End();
    throw Error(result.message);
}

void StockSweep::End() {
    ended_ = true;
    handOver_->Close();
}

bool StockSweep::WaitForVisit(std::chrono::milliseconds bound) {
    return handOver_->WaitForPost(bound);
}

bool StockSweep::WaitForVisits(std::chrono::milliseconds bound) {
    // Posting is not the end of a worker: its thread still releases what it
    // captured and runs the code registered for its exit (thread_local
    // destructors, the client library's per-thread clean-up), which must not
    // overlap the process's static destructors.
    if (!handOver_->WaitUntilAllPosted(bound))
        return false;
    JoinFinishedWorkers();
    return true;
}

void StockSweep::JoinFinishedWorkers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (!handOver_->HasPosted(it->first)) {
            ++it;
            continue;
        }
        it->second.join(); // it has posted: only its thread's exit is left
        it = workers_.erase(it);
    }
}

bool RunStockSweep(SweepView& view, SweepPlanSource& source, const BranchVisitor& visit,
                   std::int32_t codigoProduto) {
    StockSweep sweep(view, visit, codigoProduto, {});
    bool completed = sweep.Start(source);
    while (!sweep.Ended()) {
        (void)sweep.WaitForVisit(std::chrono::seconds(1));
        completed = sweep.Consume();
    }
    return completed;
}

} // namespace vorn
