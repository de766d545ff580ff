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

VisitResult Failure(VisitResult::Kind kind) {
    VisitResult result;
    result.kind = kind;
    result.message = MessageOf(std::current_exception());
    return result;
}

} // namespace

FirebirdVisitor::FirebirdVisitor(NumberSeparators separators, FirebirdClient& client)
    : separators_(std::move(separators)), client_(client) {}

void FirebirdVisitor::Visit(const BranchConnectionSettings& settings, std::int32_t codigoProduto,
                            const std::function<void(VisitResult)>& deliver) {
    // The client converts paths through the C library's locale: this
    // thread's own, so that the toolkit setting the process's locale
    // meanwhile neither races with it nor takes characters beyond ASCII away.
    platform::KeepCharactersBeyondAsciiOnThisThread();
    std::optional<FirebirdAttachment> attachment;
    try {
        attachment.emplace(client_, settings);
    } catch (...) {
        deliver(Failure(VisitResult::Kind::ConnectionFailed));
        return;
    }
    VisitResult result;
    try {
        result.row = ReadStockRow(*attachment, codigoProduto, separators_);
        result.kind = VisitResult::Kind::Row;
    } catch (...) {
        deliver(Failure(VisitResult::Kind::Failed));
        return; // the attachment rolls back and detaches as it goes
    }
    deliver(std::move(result));
    try {
        attachment->CommitAndDetach();
    } catch (...) {
        // The row stands; whatever the server could not end goes with the
        // attachment.
    }
}

std::chrono::milliseconds FirebirdVisitor::Bound() {
    return client_.ConnectionTimeout();
}

} // namespace vorn
