// The sweep over a scripted host and fake connections: order of steps,
// message points, failure rules and closing the window mid-run.
#include "core/StockSweep.h"

#include "core/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vorn::BranchConnection;
using vorn::EstoqueRow;
using vorn::ResultTable;
using vorn::StockQuery;

// What one branch number does in the fake world.
struct FakeBranch {
    std::string nome;            // NOME_LOJA
    std::string connectError;    // non-empty: Connect() throws this
    std::string openError;       // non-empty: Open() throws this
    EstoqueRow result{"", 0, "", 0.0};
};

struct Log {
    std::vector<std::string> events;
    void operator()(std::string event) { events.push_back(std::move(event)); }
};

class FakeQuery : public StockQuery {
public:
    FakeQuery(Log& log, const std::map<int, FakeBranch>& branches, const int& branch)
        : log_(log), branches_(branches), branch_(branch) {}
    ~FakeQuery() override { log_("query released"); }
    void Close() override { open_ = false; }
    void ClearSql() override { sql_.clear(); }
    void AddSqlLine(std::string_view line) override { sql_ += std::string(line) + "\n"; }
    void SetParamInteger(std::string_view name, std::int32_t value) override {
        log_("param " + std::string(name) + "=" + std::to_string(value));
    }
    void Open() override {
        EXPECT_EQ(sql_, "SELECT\nCODIGO,NOME,SALDO_ATU\nFROM ACADPROD\nWHERE CODIGO=:CODIGO\n");
        const FakeBranch& b = branches_.at(branch_);
        log_("open " + std::to_string(branch_));
        if (!b.openError.empty())
            throw vorn::DatabaseError(b.openError);
        open_ = true;
    }
    std::int32_t FieldAsInteger(std::string_view) const override { return Current().CODPRODUTO; }
    std::string FieldAsString(std::string_view) const override { return Current().NOMEPRODUTO; }
    double FieldAsFloat(std::string_view) const override { return Current().ESTOQUE; }

private:
    const EstoqueRow& Current() const {
        EXPECT_TRUE(open_);
        return branches_.at(branch_).result;
    }
    Log& log_;
    const std::map<int, FakeBranch>& branches_;
    const int& branch_;
    std::string sql_;
    bool open_ = false;
};

class FakeConnection : public BranchConnection {
public:
    FakeConnection(Log& log, const std::map<int, FakeBranch>& branches)
        : log_(log), branches_(branches) {}
    ~FakeConnection() override { log_("connection released"); }
    void Disconnect() override { connected_ = false; }
    bool Connected() const override { return connected_; }
    void Connect() override {
        log_("connect " + std::to_string(branch));
        const FakeBranch& b = branches_.at(branch);
        if (!b.connectError.empty())
            throw vorn::DatabaseError(b.connectError);
        connected_ = true;
    }
    std::unique_ptr<StockQuery> CreateQuery() override {
        return std::make_unique<FakeQuery>(log_, branches_, branch);
    }
    int branch = 0;

private:
    Log& log_;
    const std::map<int, FakeBranch>& branches_;
    bool connected_ = false;
};

class ScriptedHost : public vorn::SweepHost {
public:
    explicit ScriptedHost(std::map<int, FakeBranch> branches) : branches(std::move(branches)) {
        table->Open();
    }

    ResultTable* Table() override { return table.get(); }
    void BindTable() override { log("bind"); }
    void SetProgressPosition(int position) override {
        progress = position;
        log("progress " + std::to_string(position));
    }
    void SetProgressMax(int max) override { log("max " + std::to_string(max)); }
    void DisableTimer() override { log("timer off"); }
    void ProcessMessages() override {
        log("pump");
        if (++pumps == closeAtPump)
            table.reset(); // the window's close handler releasing bufEstoque
    }
    void ShowConnectionError(const std::string& text) override { log("box " + text); }
    std::unique_ptr<BranchConnection> CreateBranchConnection() override {
        auto c = std::make_unique<FakeConnection>(log, branches);
        connection = c.get();
        return c;
    }
    bool ConfigurarFilial(int n, BranchConnection&) override {
        log("configure " + std::to_string(n));
        nomeLoja.clear();
        connection->branch = n;
        auto it = branches.find(n);
        if (it == branches.end())
            return false;
        nomeLoja = it->second.nome;
        ProcessMessages();
        return true;
    }
    const std::string& NomeLoja() const override { return nomeLoja; }
    std::int32_t CodigoProduto() const override { return 123; }

    std::map<int, FakeBranch> branches;
    std::unique_ptr<ResultTable> table = std::make_unique<ResultTable>();
    FakeConnection* connection = nullptr;
    Log log;
    std::string nomeLoja;
    int progress = -1;
    int pumps = 0;
    int closeAtPump = -1;
};

std::vector<std::string> Rows(const ResultTable& table) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < table.RowCount(); ++i) {
        const EstoqueRow& r = table.Row(i);
        rows.push_back(r.LOJA + "|" + std::to_string(r.CODPRODUTO) + "|" + r.NOMEPRODUTO + "|" +
                       std::to_string(r.ESTOQUE));
    }
    return rows;
}

TEST(StockSweep, followsTheStepsInOrderAndSkipsUnreachableBranches) {
    // Given branch 1 reachable, branch 3 unreachable, branch 5 reachable
    ScriptedHost host({{1, {"Centro", "", "", {"", 123, "Caneta", 2.5}}},
                       {3, {"Norte", "SQL Error: refused", "", {}}},
                       {5, {"Sul", "", "", {"", 123, "Caneta", -1.0}}}});
    // When the sweep runs
    vorn::RunStockSweep(host);
    // Then every step happens in order, with messages pumped where promised
    const std::vector<std::string> expected = {
        "bind", "progress 0", "max 10", "timer off",
        "configure 1", "pump", "connect 1", "pump", "pump", "param CODIGO=123", "open 1",
        "progress 1", "pump",
        "configure 2", "progress 2", "pump",
        "configure 3", "pump", "connect 3", "box Falha o conectar\r\nSQL Error: refused", "pump",
        "progress 3", "pump",
        "configure 4", "progress 4", "pump",
        "configure 5", "pump", "connect 5", "pump", "pump", "param CODIGO=123", "open 5",
        "progress 5", "pump",
        "configure 6", "progress 6", "pump", "configure 7", "progress 7", "pump",
        "configure 8", "progress 8", "pump", "configure 9", "progress 9", "pump",
        "configure 10", "progress 10", "pump",
        "query released", "connection released"};
    EXPECT_EQ(host.log.events, expected);
    EXPECT_EQ(Rows(*host.table),
              (std::vector<std::string>{"Centro|123|Caneta|2.500000", "Sul|123|Caneta|-1.000000"}));
    EXPECT_EQ(host.table->CurrentRow(), 0u);
}

TEST(StockSweep, noConfiguredBranchGivesNoRowAndFullProgress) {
    ScriptedHost host({});
    vorn::RunStockSweep(host);
    EXPECT_EQ(host.table->RowCount(), 0u);
    EXPECT_EQ(host.progress, 10);
    for (const std::string& e : host.log.events)
        EXPECT_EQ(e.rfind("connect ", 0), std::string::npos) << e;
}

TEST(StockSweep, otherErrorEndsTheSweepAfterCleanupKeepingEarlierRows) {
    // Given branches 1..10 configured and branch 4 without the table
    std::map<int, FakeBranch> branches;
    for (int n = 1; n <= 10; ++n)
        branches[n] = {"Loja " + std::to_string(n), "", "", {"", 123, "X", 1.0}};
    branches[4].openError = "SQL Error: Table unknown";
    ScriptedHost host(branches);
    // When the sweep runs, the error leaves it
    try {
        vorn::RunStockSweep(host);
        FAIL() << "the error must leave the sweep";
    } catch (const vorn::DatabaseError& e) {
        EXPECT_STREQ(e.what(), "SQL Error: Table unknown");
    }
    // Then rows 1..3 stay, the current row stays on the last one, progress at 3,
    // the connection and query were released, and branch 5 was never asked for
    EXPECT_EQ(host.table->RowCount(), 3u);
    EXPECT_EQ(host.table->CurrentRow(), 2u);
    EXPECT_EQ(host.progress, 3);
    const auto& ev = host.log.events;
    EXPECT_EQ(std::vector<std::string>(ev.end() - 2, ev.end()),
              (std::vector<std::string>{"query released", "connection released"}));
    EXPECT_EQ(std::find(ev.begin(), ev.end(), "configure 5"), ev.end());
}

TEST(StockSweep, closingTheWindowAtAnyMessagePointStopsWithoutTouchingTheTable) {
    // Every message point of a run with two reachable and one unreachable branch
    std::map<int, FakeBranch> branches{{2, {"A", "", "", {"", 1, "P", 1.0}}},
                                       {6, {"B", "refused", "", {}}},
                                       {9, {"C", "", "", {"", 1, "P", 1.0}}}};
    ScriptedHost probe(branches);
    vorn::RunStockSweep(probe);
    ASSERT_GT(probe.pumps, 10);
    for (int closeAt = 1; closeAt <= probe.pumps; ++closeAt) {
        SCOPED_TRACE("window closed at message point " + std::to_string(closeAt));
        ScriptedHost host(branches);
        host.closeAtPump = closeAt;
        EXPECT_NO_THROW(vorn::RunStockSweep(host));
        EXPECT_EQ(host.table, nullptr);
        // Nothing runs after the close but the cleanup
        const auto& ev = host.log.events;
        EXPECT_EQ(std::vector<std::string>(ev.end() - 2, ev.end()),
                  (std::vector<std::string>{"query released", "connection released"}));
        EXPECT_EQ(host.pumps, closeAt);
    }
}

} // namespace
