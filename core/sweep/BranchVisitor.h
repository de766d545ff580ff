// The visitor of a branch database, as the sweep sees it, and what a visit
// gives back: attach, read the product's first row, hand it over, then end
// what was opened. A visit runs on a worker thread of its own with an
// attachment of its own, so everything it needs comes in by value and what it
// found goes out as a plain value.
#pragma once

#include <cstdint>
#include <string>

#include "core/config/BranchConnection.h"
#include "core/sweep/BoundedVisits.h"

namespace vorn {

// One row of the result table bufEstoque.
struct EstoqueRow {
    std::string LOJA;
    std::int32_t CODPRODUTO = 0;
    std::string NOMEPRODUTO;
    double ESTOQUE = 0.0;
};

// What a branch gave.
struct BranchResult {
    enum class Kind {
        Row,              // `row` holds the product's code, name and stock
        ConnectionFailed, // the branch could not be reached; `message` says why
        Failed,           // any other error; `message` is its text, and it ends the sweep
    };
    Kind kind = Kind::Failed;
    EstoqueRow row; // LOJA is the sweep's to fill in
    std::string message;
};

class BranchVisitor {
  public:
    virtual ~BranchVisitor() = default;

    // Visits the branch `settings` name for product `codigoProduto`: reports
    // Attached() once the database is attached, then delivers exactly once
    // what it found: the row's CODPRODUTO, NOMEPRODUTO and ESTOQUE (0, "" and
    // 0.0 when there is no such product), a connection failure (attaching
    // failed) or another error. Whatever it opened is ended after that, on the
    // same thread; a failure then is not reported: the row stands. Runs on a
    // worker thread, many at once; never throws.
    virtual void Visit(const BranchConnectionSettings& settings, std::int32_t codigoProduto,
                       VisitReport<BranchResult>& report) = 0;

    // How long a visit may take. Asked once per sweep, off the window's
    // thread (it may load the client library), before the first visit starts.
    [[nodiscard]] virtual VisitBounds Bounds() = 0;
};

} // namespace vorn
