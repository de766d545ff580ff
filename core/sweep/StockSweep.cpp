#include "core/sweep/StockSweep.h"

#include <utility>

#include "core/text/DisplayFormat.h"
#include "core/text/Errors.h"

namespace vorn {
namespace {

EstoqueRow CutToColumns(EstoqueRow row) {
    row.LOJA = CutToLoja(row.LOJA);
    row.NOMEPRODUTO = CutToNomeProduto(row.NOMEPRODUTO);
    return row;
}

} // namespace

StockSweep::StockSweep(BranchVisits& visits, SweepView& view) : visits_(visits), view_(view) {}

StockSweep::~StockSweep() {
    Cancel();
}

void StockSweep::Start() {
    if (started_ || finished_)
        return;
    started_ = true;
    // A visit's news comes on its worker's thread: the view looks on its own.
    visits_.Listen([this] { view_.RunSoon([this] { ShowDue(); }); });
    ShowDue();
}

void StockSweep::Cancel() {
    Finish();
}

void StockSweep::Finish() {
    finished_ = true;
    visits_.Cancel();
}

void StockSweep::ShowDue() {
    // Called again from inside the connection error box's own event loop, it
    // finds the branch whose box is open already taken and returns.
    if (!started_ || finished_)
        return;
    while (next_ <= kBranchCount) {
        std::optional<BranchOutcome> outcome = visits_.Take(next_);
        if (!outcome)
            return; // its visit is still running: its delivery calls again
        switch (outcome->kind) {
        case BranchOutcome::Kind::NotConfigured:
            break;
        case BranchOutcome::Kind::Row:
            view_.AppendRow(CutToColumns(std::move(outcome->row)));
            break;
        case BranchOutcome::Kind::ConnectionFailed:
            view_.ShowConnectionError(outcome->message);
            if (finished_)
                return; // closed while the box was open
            break;
        case BranchOutcome::Kind::Failed:
            Finish();
            throw Error(outcome->message);
        }
        view_.SetProgress(next_);
        ++next_;
    }
    Finish();
    view_.SweepFinished();
}

} // namespace vorn
