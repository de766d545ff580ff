// The branch stock sweep: the one asynchronous job of a run, from the
// configuration file to the rows the window shows.
//
// Who starts what:
// - start-up makes the job with the visitor and Start()s it with the
//   configuration file's path and the product code, before the window
//   exists: a thread of the job's own reads the file into a plan
//   (SweepPlan.h), and then visits every configured branch at once, each on
//   a worker of its own, bounded by the visitor's VisitBounds
//   (BoundedVisits.h);
// - the window, at its start timer's first tick, hands itself to Show(): from
//   then on, on the window's thread, the job shows what the visits found,
//   strictly in branch order, as visiting the branches one after another
//   would: a row appended as soon as its branch's turn comes and its visit
//   has delivered, the progress bar at n once branches 1..n are done, a
//   connection failure's box at its branch's turn, any other error ending the
//   sweep there, and the first row made current at the end;
// - closing the window Cancel()s it; start-up's end cancels it too and waits
//   a bounded time for its threads (WaitFinished()).
// Qt-free: the window is its SweepView.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/sweep/BranchVisitor.h"
#include "core/sweep/SweepPlan.h"

namespace vorn {

// What the job needs of the window. Every call comes on the window's thread,
// but RunSoon().
class SweepView {
  public:
    // Appends a branch's row, cut to the columns' capacities, to bufEstoque;
    // it becomes the current row.
    virtual void AppendRow(const EstoqueRow& row) = 0;
    // Branches 1..position are done.
    virtual void SetProgress(int position) = 0;
    // A branch could not be connected to; `message` is the error's text.
    // Modal; returns when dismissed.
    virtual void ShowConnectionError(const std::string& message) = 0;
    // Every branch has been shown: the first row becomes current.
    virtual void SweepFinished() = 0;
    // An error other than a connection failure ended the sweep at a
    // branch's turn; the rows of earlier branches stay. `message` is its
    // text.
    virtual void SweepFailed(const std::string& message) = 0;
    // Runs `task` on the view's thread once what it is doing now is done
    // (a queued call). Called from any thread; `task` never throws.
    virtual void RunSoon(std::function<void()> task) = 0;

  protected:
    ~SweepView() = default;
};

class StockSweep {
  public:
    explicit StockSweep(std::shared_ptr<BranchVisitor> visitor);
    StockSweep(const StockSweep&) = delete;
    StockSweep& operator=(const StockSweep&) = delete;
    // Cancels; joins the threads that have returned and detaches those still
    // stuck in the network.
    ~StockSweep();

    // Reads the configuration file at `configPath` (none, or a missing file:
    // no branch is configured) and visits its branches for `codigoProduto`,
    // on threads of its own; returns at once. A file that cannot be read
    // ends the sweep at branch 1's turn. Once; not after Cancel().
    void Start(std::optional<std::string> configPath, std::int32_t codigoProduto);

    // From now on shows on `view` what the visits find, as their turns come,
    // starting with whatever is due already; nothing is shown before. On the
    // view's thread; once.
    void Show(SweepView& view);

    // Nothing more is shown, and the visits still running are abandoned to
    // finish unseen. Any thread, at any time, also from inside the
    // connection error box.
    void Cancel();

    // Waits up to `bound` until every thread of the job has returned and
    // joins them; true when none runs, after which a normal process exit is
    // safe. Any thread but the view's while it shows.
    [[nodiscard]] bool WaitFinished(std::chrono::milliseconds bound);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// The connection failure of a visit that outlasted `bound`, the one `passed`
// names, to the server `settings` name.
[[nodiscard]] std::string NoAnswerText(const BranchConnectionSettings& settings, BoundPassed passed,
                                       std::chrono::milliseconds bound);

} // namespace vorn
