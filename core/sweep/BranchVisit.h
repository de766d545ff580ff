// One branch's visit over the network: attach, read the product's first row,
// then end the attachment (commit, detach). It runs on a worker thread of its
// own with an attachment of its own, so everything it needs comes in by value
// and what it found goes out as a plain value; it touches nothing else. The
// row is handed over before the attachment is ended, which costs round trips
// the user need not wait for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/config/BranchConnection.h"
#include "core/sweep/ResultTable.h"

namespace vorn {

// The rest of a visit once its row has been read: ending its attachment.
// Returns the error's text when that fails, nothing when it succeeds; never
// throws. Run on the visit's worker, after the row has been handed over.
using VisitEnding = std::function<std::optional<std::string>()>;

// What a visit found.
struct VisitResult {
    enum class Kind {
        Row,              // `row` holds the branch's row
        ConnectionFailed, // attaching raised; `message` is the error's text
        Failed,           // anything after attaching raised; `message` is its text
        Ended,            // the attachment was ended (the sweep's own record)
        EndFailed,        // ending the attachment raised; `message` is its text
    };
    int n = 0; // branch number, 1..10
    Kind kind = Kind::Failed;
    EstoqueRow row;
    std::string message;
    // With a row: what is left to do, if anything. Taken out by the worker
    // before the result is handed over; it never leaves the worker's thread.
    VisitEnding ending;
};

// Visits the branch `settings` name for product `codigoProduto`: the row's
// CODPRODUTO, NOMEPRODUTO and ESTOQUE are the product's code, name and stock
// (0, "" and 0.0 when there is no such product). The caller fills in `n` and
// the row's LOJA, and runs the row's `ending`. Called on a worker thread;
// never throws, every failure is a result. The Firebird layer's
// VisitFirebirdBranch is the real one.
using BranchVisitor = std::function<VisitResult(const BranchConnectionSettings& settings,
                                                std::int32_t codigoProduto)>;

} // namespace vorn
