// One branch visited through a BranchVisitor on the calling thread, as a
// worker of the sweep visits it, for the tests of the Firebird layer on
// either system.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisitor.h"
#include "support/Fixture.h"

namespace vorn::test {

// What a visit reports, in order.
class RecordedReport final : public VisitReport<BranchResult> {
  public:
    void Attached() override {
        if (!delivered.empty())
            ADD_FAILURE() << "attached after delivering";
        ++attached;
    }
    void Deliver(BranchResult result) override { delivered.push_back(std::move(result)); }

    int attached = 0;
    std::vector<BranchResult> delivered;
};

// What the visit delivered; a test failure unless it delivered exactly once,
// and reported the attachment exactly when it made one (whatever it
// delivered but a connection failure).
inline BranchResult VisitOnce(BranchVisitor& visitor, const BranchConnectionSettings& settings,
                              std::int32_t codigoProduto = kProductCode) {
    RecordedReport report;
    visitor.Visit(settings, codigoProduto, report);
    if (report.delivered.size() != 1) {
        ADD_FAILURE() << "the visit delivered " << report.delivered.size() << " times";
        if (report.delivered.empty())
            return {BranchResult::Kind::Failed, {}, "nothing delivered"};
    }
    const BranchResult& result = report.delivered.front();
    const int attachments = result.kind == BranchResult::Kind::ConnectionFailed ? 0 : 1;
    EXPECT_EQ(report.attached, attachments) << "attachments reported, for: " << result.message;
    return result;
}

} // namespace vorn::test
