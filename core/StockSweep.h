// The branch stock sweep: visits branches 1..10, connects to each configured
// branch, reads the product's code, name and stock and appends one row per
// branch. Qt-free; the window (or a test, or the benchmark) is the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/BranchConnection.h"
#include "core/ResultTable.h"

namespace vorn {

class SweepHost {
public:
    // bufEstoque, or nullptr once the window has released it (closed).
    [[nodiscard]] virtual ResultTable* Table() = 0;
    virtual void BindTable() = 0; // the grid shows the table from now on
    virtual void SetProgressPosition(int position) = 0;
    virtual void SetProgressMax(int max) = 0;
    virtual void DisableTimer() = 0;
    virtual void ProcessMessages() = 0;
    // Modal; returns when dismissed. `text` is "Falha o conectar\r\n" and the
    // error's message.
    virtual void ShowConnectionError(const std::string& text) = 0;

    [[nodiscard]] virtual std::unique_ptr<BranchConnection> CreateBranchConnection() = 0;
    // ConfigurarFilial over the host's configuration file and its nomeLoja.
    [[nodiscard]] virtual bool ConfigurarFilial(int n, BranchConnection& connection) = 0;
    [[nodiscard]] virtual const std::string& NomeLoja() const = 0;
    [[nodiscard]] virtual std::int32_t CodigoProduto() const = 0;

protected:
    ~SweepHost() = default;
};

inline constexpr int kBranchCount = 10;

// Runs the whole sweep. A connection failure is shown and skipped; any other
// error leaves this function after cleanup, with the rows so far kept. When
// the table has been released (window closed) at a message point, the sweep
// cleans up and returns without touching it again.
void RunStockSweep(SweepHost& host);

} // namespace vorn
