// The branch stock sweep: reads the plan of branches 1..10 from the
// configuration, visits every configured branch at once, each on a worker
// thread with a connection of its own, and shows what they found strictly in
// branch order, as visiting them one after another would: rows appended in
// order, the progress bar at n once branches 1..n are done, a connection
// failure's box at its branch's turn, another error ending the sweep there.
// It keeps the run's state: the plan, each branch's name and settings, what
// has been shown. Qt-free; the window (or a test, or the benchmark) is its
// view and the source of its plan.
//
// Threads: the view's thread runs everything here except the visits, and
// every operation of the view and the plan source is called on it. Workers share nothing with it
// but the VisitHandOver. The sweep owns its workers' threads: a finished one is joined before the
// sweep reports no visit running, or before it is destroyed; only a worker still running then
// (stuck in the network) is let go, for the process's end to take.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/BranchConfig.h"
#include "core/config/IniFile.h"
#include "core/sweep/BranchVisit.h"
#include "core/sweep/ResultTable.h"
#include "core/sweep/VisitHandOver.h"

namespace vorn {

// The window as the sweep sees it.
class SweepView {
  public:
    // False once the window has closed (bufEstoque released): nothing may be
    // shown any more.
    [[nodiscard]] virtual bool IsOpen() = 0;
    // Appends a branch's row to bufEstoque, which the grid shows.
    virtual void AppendRow(const EstoqueRow& row) = 0;
    // Branches 1..position are done.
    virtual void SetProgress(int position) = 0;
    // Branch n could not be connected to; `message` is the error's text.
    // Modal; returns when dismissed.
    virtual void ShowConnectionError(int n, const std::string& message) = 0;

  protected:
    ~SweepView() = default;
};

// Where the sweep's plan comes from.
class SweepPlanSource {
  public:
    // The configuration file as it is now, read once for the whole sweep.
    // Pending messages may run meanwhile; a close among them may cut the read
    // short with any configuration (the sweep then finds the view closed and
    // stops). Throws as reading the file does (FileOpenError).
    [[nodiscard]] virtual IniFile ReadConfiguration() = 0;
    // ConfigurarFilial over that configuration, pending messages run as it does.
    [[nodiscard]] virtual std::optional<ConfiguredBranch>
    ConfigurarFilial(int n, const IniFile& configuration) = 0;

  protected:
    ~SweepPlanSource() = default;
};

inline constexpr int kBranchCount = 10;

class StockSweep {
  public:
    // `visit` runs each configured branch's visit for `codigoProduto`, each on
    // a worker thread of its own. `wake` is called on a worker's thread each
    // time a visit has finished; it must arrange for Consume() to run on the
    // view's thread (a queued call) and return at once. It is never called
    // once the sweep has ended, nor after this object is gone.
    StockSweep(SweepView& view, BranchVisitor visit, std::int32_t codigoProduto,
               std::function<void()> wake);
    // For visits begun before there is a view: Attach() gives it one.
    StockSweep(BranchVisitor visit, std::int32_t codigoProduto);
    StockSweep(const StockSweep&) = delete;
    StockSweep& operator=(const StockSweep&) = delete;
    // Ends the sweep, lets the threads of the visits still running go and
    // joins those of the finished ones.
    ~StockSweep();

    // Reads the plan from `source` (the configuration read once, as it is
    // now, then ConfigurarFilial for n = 1..10 over it) and starts every
    // configured branch's visit, showing nothing: errors wait for their
    // branch's turn. An error reading the configuration is branch 1's. A
    // visit that cannot be started (no thread for it) is an error of its
    // branch, and no later visit is started. Done once; later calls do
    // nothing.
    void Begin(SweepPlanSource& source);
    // The view to show to from now on and its wake-up, as the first
    // constructor takes them; the wake-up comes at once when a visit has
    // already finished. Once, before Start().
    void Attach(SweepView& view, std::function<void()> wake);
    // Begin(), unless done already; then shows whatever is already due, as
    // Consume() does, and returns what it returns. Nothing is shown before.
    // Needs a view.
    bool Start(SweepPlanSource& source);

    // Shows the finished visits that are due, in branch order, and returns
    // when the next one due is still running or the sweep has ended: true
    // when this call has run it to its end, every branch shown (the window
    // then makes the first row current). An error at a branch (other than
    // failing to connect) ends the sweep and leaves this function; the rows
    // of earlier branches stay. A branch's row is shown as soon as it has
    // been read; a failure to end its attachment is an error at the next
    // branch number's turn (after branch 10's row: at the end). Re-entered
    // from the connection error box's own event loop, or called before
    // Start(), it returns false at once.
    bool Consume();

    // Nothing more is shown, and no wake-up comes from now on; running visits
    // finish unseen. Called by the sweep itself at its end or at an error,
    // and by the window when it goes (the table must not be touched again).
    void End();

    // Run to its end, ended by an error, or by the window's going.
    [[nodiscard]] bool Ended() const { return ended_; }

    // Waits up to `bound` for something to consume; true when there is.
    bool WaitForVisit(std::chrono::milliseconds bound);
    // Waits up to `bound` until no visit is running any more (their
    // connections released), then until their threads have ended, code run
    // at a thread's exit included; true when none is running. A normal
    // process exit is safe after true: no worker runs under the static
    // destructors.
    bool WaitForVisits(std::chrono::milliseconds bound);

  private:
    // One branch number of the plan.
    struct Step {
        int n = 0;
        std::optional<ConfiguredBranch> branch; // nothing: not configured
        std::exception_ptr error;               // ConfigurarFilial raised: the sweep ends here
    };

    void ReadPlan(SweepPlanSource& source);
    void StartVisits();
    // False when the visit could not be started; its error is then posted.
    bool StartVisit(const Step& step);
    // Whether branch n's visit has been handed over; fetches new arrivals.
    bool Arrived(int n);
    // Takes what has been handed over into arrived_ and ends_.
    void Fetch();
    // Shows branch n's result; false when the window went meanwhile.
    bool Show(const Step& step);
    // Joins the workers whose visits have posted their results.
    void JoinFinishedWorkers();

    // Whether the view, if any, can still be shown to.
    bool ViewOpen() const { return view_ == nullptr || view_->IsOpen(); }

    SweepView* view_ = nullptr;
    BranchVisitor visit_;
    std::int32_t codigoProduto_;
    std::shared_ptr<VisitHandOver> handOver_;
    std::map<int, std::thread> workers_; // by branch number
    std::vector<Step> plan_;
    std::map<int, VisitResult> arrived_;
    std::map<int, VisitResult> ends_; // the attachments' ends, by branch number
    int awaitingEnd_ = 0;             // the branch whose row was shown last, until its end is seen
    std::size_t next_ = 0;            // index in plan_ of the next branch to show
    bool begun_ = false;
    bool presenting_ = false;
    bool consuming_ = false;
    bool ended_ = false;
};

// The whole sweep on the calling thread, for views without an event loop:
// starts it and consumes the visits as they finish; true when it ran to its
// end. Errors leave it as they leave Start() and Consume().
bool RunStockSweep(SweepView& view, SweepPlanSource& source, const BranchVisitor& visit,
                   std::int32_t codigoProduto);

} // namespace vorn
