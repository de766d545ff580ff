// One branch's visit over the network, as the sweep sees it: attach, read the
// product's first row, hand it over, then end what was opened. It runs on a
// worker thread of its own with an attachment of its own, so everything it
// needs comes in by value and what it found goes out as a plain value.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/config/BranchConnection.h"

namespace vorn {

// One row of the result table bufEstoque.
struct EstoqueRow {
    std::string LOJA;
    std::int32_t CODPRODUTO = 0;
    std::string NOMEPRODUTO;
    double ESTOQUE = 0.0;
};

// What a visit found.
struct VisitResult {
    enum class Kind {
        Row,              // `row` holds the product's code, name and stock
        ConnectionFailed, // attaching failed; `message` is the error's text
        Failed,           // anything after attaching failed; `message` is its text
    };
    Kind kind = Kind::Failed;
    EstoqueRow row; // LOJA is the sweep's to fill in
    std::string message;
};

class BranchVisitor {
  public:
    virtual ~BranchVisitor() = default;

    // Visits the branch `settings` name for product `codigoProduto` and calls
    // `deliver` exactly once with what it found: the row's CODPRODUTO,
    // NOMEPRODUTO and ESTOQUE (0, "" and 0.0 when there is no such product),
    // or the error. Whatever it opened is ended after that, on the same
    // thread; a failure then is not reported: the row stands. Runs on a
    // worker thread, many at once; never throws.
    virtual void Visit(const BranchConnectionSettings& settings, std::int32_t codigoProduto,
                       const std::function<void(VisitResult)>& deliver) = 0;

    // How long a visit may take in all before its branch is reported as not
    // answering. Asked once per sweep, on the thread that starts the visits,
    // before the first one starts.
    [[nodiscard]] virtual std::chrono::milliseconds Bound() = 0;
};

} // namespace vorn
