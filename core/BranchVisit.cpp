/*
 * Carries out one branch visit and turns each exception into a result kind with its message. A
 * failed connect returns at once; after that, the query's outcome is settled before the disconnect
 * is tried.
 */
#include "core/BranchVisit.h"

#include <exception>
#include <memory>

#include "core/Errors.h"

namespace vorn {
namespace {

EstoqueRow QueryRow(const VisitOrder& order, BranchConnection& connection) {
    // Owned locally, so the query is destroyed on return or throw, before RunBranchVisit
    // disconnects the connection it must not outlive.
    std::unique_ptr<StockQuery> query = connection.CreateQuery();
    query->Close();
    query->ClearSql();
    for (std::string_view line : kStockQueryLines)
        query->AddSqlLine(line);
    query->SetParamInteger("CODIGO", order.codigoProduto);
    query->Open();
    EstoqueRow row;
    row.LOJA = order.nomeLoja;
    row.CODPRODUTO = query->FieldAsInteger("CODIGO");
    row.NOMEPRODUTO = query->FieldAsString("NOME");
    row.ESTOQUE = query->FieldAsFloat("SALDO_ATU");
    query->Close();
    return row;
}

} // namespace

VisitResult RunBranchVisit(const VisitOrder& order, BranchConnection& connection) noexcept {
    VisitResult result;
    result.n = order.n;
    try {
        if (!connection.Connected())
            connection.Connect();
    } catch (...) {
        result.kind = VisitResult::Kind::ConnectionFailed;
        result.message = MessageOf(std::current_exception());
        return result;
    }
    try {
        result.row = QueryRow(order, connection);
        // Set only after QueryRow has returned, so Kind::Row below means that the query succeeded.
        result.kind = VisitResult::Kind::Row;
    } catch (...) {
        result.kind = VisitResult::Kind::Failed;
        result.message = MessageOf(std::current_exception());
    }
    // The error already found is the one to report; a second one from ending
    // the attachment would only hide it.
    try {
        connection.Disconnect();
    } catch (...) {
        // A failed disconnect turns a good visit into Failed, though result.row stays filled;
        // callers must go by kind.
        if (result.kind == VisitResult::Kind::Row) {
            result.kind = VisitResult::Kind::Failed;
            result.message = MessageOf(std::current_exception());
        }
    }
    return result;
}

} // namespace vorn
