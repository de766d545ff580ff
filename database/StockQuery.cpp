#include "database/StockQuery.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Errors.h"

namespace vorn {
namespace {

// Its lines are part of what the user sees: the server's error texts give
// positions in it ("At line 3, column 6").
constexpr std::string_view kStockStatement = "SELECT\n"
                                             "CODIGO,NOME,SALDO_ATU\n"
                                             "FROM ACADPROD\n"
                                             "WHERE CODIGO=?";

} // namespace

EstoqueRow ReadStockRow(FirebirdAttachment& attachment, std::int32_t codigoProduto,
                        const NumberSeparators& separators) {
    EstoqueRow row;
    const std::optional<std::vector<FirebirdValue>> values =
        attachment.ReadFirstRow(kStockStatement, {codigoProduto});
    if (!values)
        return row;
    row.CODPRODUTO = AsInteger((*values)[0]);
    row.NOMEPRODUTO = AsString((*values)[1]);
    try {
        row.ESTOQUE = AsFloat((*values)[2], separators);
    } catch (const DatabaseError& error) {
        throw DatabaseError(std::string("The stock SALDO_ATU ") + error.what());
    }
    return row;
}

} // namespace vorn
