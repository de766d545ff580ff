#include "database/FirebirdVisit.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Errors.h"
#include "database/FirebirdAttachment.h"

namespace vorn {
namespace {

// The statement every branch runs. Its lines are part of what the user sees:
// the server's error texts give positions in it ("At line 3, column 6").
constexpr std::string_view kStockStatement = "SELECT\n"
                                             "CODIGO,NOME,SALDO_ATU\n"
                                             "FROM ACADPROD\n"
                                             "WHERE CODIGO=?";

} // namespace

VisitResult VisitFirebirdBranch(const BranchConnectionSettings& settings,
                                std::int32_t codigoProduto, FirebirdClient& client) noexcept {
    VisitResult result;
    // Shared with the result's ending, which outlives this call.
    std::shared_ptr<FirebirdAttachment> attachment;
    try {
        attachment = std::make_shared<FirebirdAttachment>(client, settings);
    } catch (...) {
        result.kind = VisitResult::Kind::ConnectionFailed;
        result.message = MessageOf(std::current_exception());
        return result;
    }
    try {
        const std::optional<std::vector<FirebirdValue>> row =
            attachment->FirstRowThenEnd(kStockStatement, {codigoProduto});
        // No such product: 0, "" and 0.0.
        if (row) {
            result.row.CODPRODUTO = AsInteger((*row)[0]);
            result.row.NOMEPRODUTO = AsString((*row)[1]);
            result.row.ESTOQUE = AsFloat((*row)[2]);
        }
        result.kind = VisitResult::Kind::Row;
        result.ending = [attachment]() -> std::optional<std::string> {
            try {
                attachment->End();
                return std::nullopt;
            } catch (...) {
                return MessageOf(std::current_exception());
            }
        };
    } catch (...) {
        result.kind = VisitResult::Kind::Failed;
        result.message = MessageOf(std::current_exception());
    }
    return result;
}

} // namespace vorn
