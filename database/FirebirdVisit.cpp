#include "database/FirebirdVisit.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/Errors.h"
#include "database/FirebirdAttachment.h"
#include "database/StockQuery.h"
#include "platform/Platform.h"

namespace vorn {
namespace {

BranchResult Failure(BranchResult::Kind kind) {
    BranchResult result;
    result.kind = kind;
    result.message = MessageOf(std::current_exception());
    return result;
}

} // namespace

FirebirdVisitor::FirebirdVisitor(NumberSeparators separators, FirebirdClient& client)
    : separators_(std::move(separators)), client_(client) {}

void FirebirdVisitor::Visit(const BranchConnectionSettings& settings, std::int32_t codigoProduto,
                            VisitReport<BranchResult>& report) {
    // The client converts paths through the C library's locale: this
    // thread's own, so that the toolkit setting the process's locale
    // meanwhile neither races with it nor takes characters beyond ASCII away.
    platform::KeepCharactersBeyondAsciiOnThisThread();
    std::optional<FirebirdAttachment> attachment;
    try {
        attachment.emplace(client_, settings);
    } catch (...) {
        report.Deliver(Failure(BranchResult::Kind::ConnectionFailed));
        return;
    }
    report.Attached();
    BranchResult result;
    try {
        result.row = ReadStockRow(*attachment, codigoProduto, separators_);
        result.kind = BranchResult::Kind::Row;
    } catch (...) {
        report.Deliver(Failure(BranchResult::Kind::Failed));
        return; // the attachment rolls back and detaches as it goes
    }
    report.Deliver(std::move(result));
    try {
        attachment->CommitAndDetach();
    } catch (...) {
        // The row stands; whatever the server could not end goes with the
        // attachment.
    }
}

VisitBounds FirebirdVisitor::Bounds() {
    return client_.Bounds();
}

} // namespace vorn
