// The branch stock sweep as the window shows it: what the branch visits find,
// strictly in branch order, as visiting them one after another would: a row
// appended as soon as its branch's turn comes and its visit has delivered,
// the progress bar at n once branches 1..n are done, a connection failure's
// box at its branch's turn, another error ending the sweep there, and the
// first row made current at the end. Qt-free: the window is its view.
//
// An asynchronous job on the view's thread: Start(), Cancel(), and the view's
// SweepFinished() when it has run to its end. Everything here and every call
// of the view happens on the view's thread, but RunSoon().
#pragma once

#include <functional>
#include <string>

#include "core/sweep/BranchVisits.h"

namespace vorn {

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
    // Runs `task` on the view's thread once what it is doing now is done.
    // Called from any thread; a task that throws is reported as any error
    // that leaves an event handler.
    virtual void RunSoon(std::function<void()> task) = 0;

  protected:
    ~SweepView() = default;
};

class StockSweep {
  public:
    StockSweep(BranchVisits& visits, SweepView& view);
    StockSweep(const StockSweep&) = delete;
    StockSweep& operator=(const StockSweep&) = delete;
    ~StockSweep();

    // From now on, shows what the visits find as their turns come, starting
    // with whatever is due already. An error at a branch, other than failing
    // to connect, ends the sweep: it is thrown here or from a later RunSoon()
    // task, and the rows of earlier branches stay. Once; nothing is shown
    // before.
    void Start();

    // Nothing more is shown, and the visits still running are let go. Safe
    // to call at any time, also from inside the connection error box.
    void Cancel();

  private:
    void ShowDue();
    void Finish();

    BranchVisits& visits_;
    SweepView& view_;
    int next_ = 1; // the branch number whose turn it is
    bool started_ = false;
    bool finished_ = false;
};

} // namespace vorn
