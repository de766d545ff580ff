/*
 * Keeps the rows and the cursor and tells the observer, if one is set, of appends and cursor moves
 * after they happen, and of a clearing beforehand.
 */
#include "core/sweep/ResultTable.h"

#include "core/text/Errors.h"
#include "core/text/TextCodec.h"

namespace vorn {

ResultTable::~ResultTable() {
    if (observer_)
        observer_->TableReleased();
}

void ResultTable::Close() {
    if (observer_ && !rows_.empty())
        observer_->TableAboutToBeCleared();
    open_ = false;
    rows_.clear();
    current_.reset();
}

void ResultTable::AppendRow(EstoqueRow row) {
    if (!open_)
        throw Error("Operation cannot be performed on an inactive dataset");
    row.LOJA = CutUtf8(row.LOJA, kLojaSize);
    row.NOMEPRODUTO = CutUtf8(row.NOMEPRODUTO, kNomeProdutoSize);
    rows_.push_back(std::move(row));
    // The third row gets index 2; the observer hears of the row before it hears that it is
    // current.
    const std::size_t appended = rows_.size() - 1;
    if (observer_)
        observer_->RowAppended(appended);
    // A posted row becomes the current one, as the grid shows it.
    SetCurrentRow(appended);
}

void ResultTable::First() {
    if (rows_.empty())
        return;
    SetCurrentRow(0);
}

void ResultTable::SetCurrentRow(std::size_t row) {
    // With no rows even 0 is refused, and repeating the current row notifies nobody, so a view
    // echoing the change back causes no loop.
    if (row >= rows_.size() || current_ == row)
        return;
    current_ = row;
    if (observer_)
        observer_->CurrentRowChanged(row);
}

} // namespace vorn
