// One branch's visit over the network: connect, run the stock query, read the
// first row, disconnect. It runs on a worker thread of its own with a
// connection of its own, so everything it needs comes in by value and what it
// found goes out as a plain value; it touches nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "core/BranchConnection.h"
#include "core/ResultTable.h"

namespace vorn {

// What a visit needs besides its connection (which holds the settings).
struct VisitOrder {
    int n = 0;            // branch number, 1..10
    std::string nomeLoja; // the branch's display name, as configured
    std::int32_t codigoProduto = 0;
};

// What a finished visit found.
struct VisitResult {
    enum class Kind {
        Row,              // `row` holds the branch's row
        ConnectionFailed, // connecting raised; `message` is the error's text
        Failed,           // anything after connecting raised; `message` is its text
    };
    int n = 0;
    Kind kind = Kind::Failed;
    EstoqueRow row;
    std::string message;
};

// Runs the visit over `connection`, whose settings are the branch's. Never
// throws: every failure is a result. The query is released and the
// connection disconnected on every path.
[[nodiscard]] VisitResult RunBranchVisit(const VisitOrder& order,
                                         BranchConnection& connection) noexcept;

} // namespace vorn
