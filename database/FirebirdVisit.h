// The Firebird layer's one operation for the rest of the program: visiting a
// branch for one product.
#pragma once

#include <cstdint>

#include "core/config/BranchConnection.h"
#include "core/sweep/BranchVisit.h"
#include "database/FirebirdClient.h"

namespace vorn {

// A BranchVisitor over `client`: attaches to the branch (a failure is
// ConnectionFailed, with the texts of FirebirdAttachment) and reads the stock
// statement's first row for `codigoProduto` (a failure is Failed). A row's
// `ending` commits the read-only transaction and detaches; a result dropped
// without running it rolls back and detaches. Safe to call from many threads
// at once.
[[nodiscard]] VisitResult
VisitFirebirdBranch(const BranchConnectionSettings& settings, std::int32_t codigoProduto,
                    FirebirdClient& client = DefaultFirebirdClient()) noexcept;

} // namespace vorn
