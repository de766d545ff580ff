// The configuration checker's branch check over the Firebird layer: what a
// visit does, step by step, each failure sorted by the client's error codes
// into what the file's author has to mend.
#pragma once

#include <cstdint>
#include <optional>

#include "core/check/BranchChecks.h"
#include "core/text/DisplayFormat.h"
#include "database/FirebirdClient.h"

namespace vorn {

class FirebirdChecker final : public BranchChecker {
  public:
    // `separators` are the user's: a stock stored as text may be written
    // with them, and the row is shown with them.
    explicit FirebirdChecker(NumberSeparators separators,
                             FirebirdClient& client = DefaultFirebirdClient());

    // Loads the client library (ClientLibrary when it cannot), attaches as
    // the program does (ServerNotReached, LoginRefused, DatabaseNotFound by
    // the client's error codes) and reports Attached(), asks the server for
    // its version and the wire's encryption, and opens a cursor on ACADPROD's
    // three columns, with `codigoProduto` the stock statement itself
    // (TableNotReadable when the table, a column or the right to read them is
    // missing). Anything else is OtherFailure with the client's text. Then
    // commits and detaches; a failure of that is not reported. Safe on many
    // threads at once.
    void Check(const BranchConnectionSettings& settings, std::optional<std::int32_t> codigoProduto,
               VisitReport<BranchCheck>& report) override;

    // The program's visits' bounds (FirebirdClient::Bounds()).
    [[nodiscard]] VisitBounds Bounds() override;

  private:
    NumberSeparators separators_;
    FirebirdClient& client_;
};

} // namespace vorn
