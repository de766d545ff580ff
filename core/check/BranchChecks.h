// Checking the branches a configuration file configures: every one at once,
// each on a worker of its own with a connection of its own, each held to the
// same bounds as the program's visits (BoundedVisits.h), and each sorted
// into one outcome that says what is wrong in the words of the file's keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/BranchConfig.h"
#include "core/sweep/BoundedVisits.h"
#include "core/sweep/BranchVisitor.h"
#include "core/sweep/SweepPlan.h"

namespace vorn {

enum class CheckOutcome {
    Ok,
    ServerNotReached, // refused, no answer within the time-out, name not resolved
    LoginRefused,     // wrong user or password
    DatabaseNotFound, // no such database, or one that cannot be opened
    TableNotReadable, // ACADPROD, or one of its three columns, missing or not readable
    ClientLibrary,    // the client library is missing or of no use
    OtherFailure,     // anything else the client or the server reported
};

// What checking one branch found.
struct BranchCheck {
    CheckOutcome outcome = CheckOutcome::OtherFailure;
    std::string message;       // the client's own text for a failure
    std::string serverVersion; // once attached; empty when the server did not say
    bool wireEncrypted = false;
    std::string wireCryptPlugin; // where the server says (Firebird 4 on)
    // With a product code, once OK: the row as the visit reads it, LOJA empty.
    std::optional<EstoqueRow> row;
};

class BranchChecker {
  public:
    virtual ~BranchChecker() = default;

    // Checks the branch `settings` name: reach it, log in, open its database
    // (then report Attached()), read ACADPROD's three columns, and with
    // `codigoProduto` that product's row; delivers exactly once what it
    // found. Runs on a worker thread, many at once; never throws.
    virtual void Check(const BranchConnectionSettings& settings,
                       std::optional<std::int32_t> codigoProduto,
                       VisitReport<BranchCheck>& report) = 0;

    // How long a check may take: the program's visits' bounds. Asked once,
    // before the first check starts.
    [[nodiscard]] virtual VisitBounds Bounds() = 0;
};

// One configured branch's check as the report shows it.
struct BranchReport {
    int n = 0;
    ConfiguredBranch branch;
    BranchCheck check;
    std::chrono::milliseconds elapsed{0}; // from the check's start to its end
};

class BranchChecks {
  public:
    // The checker is shared with the checks' workers: one stopped by a bound
    // may still be running when this object has gone.
    explicit BranchChecks(std::shared_ptr<BranchChecker> checker) : checker_(std::move(checker)) {}
    BranchChecks(const BranchChecks&) = delete;
    BranchChecks& operator=(const BranchChecks&) = delete;

    // Checks every configured branch of `plan` at once and returns their
    // reports in branch order once each has ended: delivered, or stopped by
    // a bound (ServerNotReached past the reach bound, OtherFailure past the
    // whole one). `ready` sees each report as soon as it and all before it
    // are known, on this thread. Once.
    std::vector<BranchReport> Run(const SweepPlan& plan, std::optional<std::int32_t> codigoProduto,
                                  const std::function<void(const BranchReport&)>& ready = {});

    // Waits up to `bound` until every check's thread has returned (the
    // detaches after the deliveries); true when none runs, after which a
    // normal process exit is safe.
    [[nodiscard]] bool WaitFinished(std::chrono::milliseconds bound) {
        return visits_.WaitFinished(bound);
    }

  private:
    std::shared_ptr<BranchChecker> checker_;
    BoundedVisits<BranchCheck> visits_;
};

// The text a check stopped by a bound carries in place of the client's.
[[nodiscard]] std::string BoundPassedText(BoundPassed passed, std::chrono::milliseconds bound);

} // namespace vorn
