// The stock statement every branch runs and the row it reads: one place for
// the program's visit and for the configuration checker, so that both read a
// branch the same way.
#pragma once

#include <cstdint>

#include "core/sweep/BranchVisitor.h"
#include "core/text/DisplayFormat.h"
#include "database/FirebirdAttachment.h"

namespace vorn {

// Reads product `codigoProduto`'s first row of ACADPROD (CODIGO, NOME,
// SALDO_ATU) over `attachment`, in the read-only transaction ReadFirstRow()
// leaves for CommitAndDetach(): CODPRODUTO, NOMEPRODUTO and ESTOQUE, or 0, ""
// and 0.0 when there is no such product; LOJA is left empty. A stock stored as
// text is read with `separators`. Throws DatabaseError; one for a stock that
// is no number names SALDO_ATU.
[[nodiscard]] EstoqueRow ReadStockRow(FirebirdAttachment& attachment, std::int32_t codigoProduto,
                                      const NumberSeparators& separators);

} // namespace vorn
