// The Firebird layer's one operation for the rest of the program: visiting a
// branch for one product.
#pragma once

#include <cstdint>

#include "core/sweep/BranchVisitor.h"
#include "core/text/DisplayFormat.h"
#include "database/FirebirdClient.h"

namespace vorn {

class FirebirdVisitor : public BranchVisitor {
  public:
    // `separators` are the user's: a stock stored as text may be written
    // with them.
    explicit FirebirdVisitor(NumberSeparators separators,
                             FirebirdClient& client = DefaultFirebirdClient());

    // Attaches to the branch (a failure is ConnectionFailed, with the texts
    // of FirebirdAttachment) and reports it, reads the stock statement's
    // first row for `codigoProduto` in a read-only transaction (a failure is
    // Failed), and delivers it; then commits and detaches, and a failure of
    // that is not reported. Safe on many threads at once.
    void Visit(const BranchConnectionSettings& settings, std::int32_t codigoProduto,
               VisitReport<BranchResult>& report) override;

    // The client's bounds (FirebirdClient::Bounds()).
    [[nodiscard]] VisitBounds Bounds() override;

  private:
    NumberSeparators separators_;
    FirebirdClient& client_;
};

} // namespace vorn
