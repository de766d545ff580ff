// One branch visited through a BranchVisitor on the calling thread, as a
// worker of the sweep visits it, for the tests of the Firebird layer on
// either system.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisit.h"
#include "support/Fixture.h"

namespace vorn::test {

// What the visit delivered; a test failure unless it delivered exactly once.
inline VisitResult VisitOnce(BranchVisitor& visitor, const BranchConnectionSettings& settings,
                             std::int32_t codigoProduto = kProductCode) {
    std::vector<VisitResult> delivered;
    visitor.Visit(settings, codigoProduto,
                  [&](VisitResult result) { delivered.push_back(std::move(result)); });
    if (delivered.size() != 1) {
        ADD_FAILURE() << "the visit delivered " << delivered.size() << " times";
        if (delivered.empty())
            return {VisitResult::Kind::Failed, {}, "nothing delivered"};
    }
    return delivered.front();
}

} // namespace vorn::test
