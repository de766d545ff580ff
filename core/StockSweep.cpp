#include "core/StockSweep.h"

#include <exception>

namespace vorn {
namespace {

// The window may be closed at any message point; from then on the table is
// gone and the sweep only cleans up.
class WindowClosed {};

class Sweep {
public:
    explicit Sweep(SweepHost& host) : host_(host) {}

    void Run() {
        host_.BindTable();
        host_.SetProgressPosition(0);
        host_.SetProgressMax(kBranchCount);
        // Before any message is processed, so the handler cannot run twice.
        host_.DisableTimer();

        connection_ = host_.CreateBranchConnection();
        bool completed = false;
        try {
            query_ = connection_->CreateQuery();
            for (int n = 1; n <= kBranchCount; ++n)
                VisitBranch(n);
            completed = true;
        } catch (const WindowClosed&) {
            // Closing the window is not an error; fall through to the cleanup.
        } catch (...) {
            CleanupAfterError();
            throw;
        }
        Cleanup();
        if (completed)
            host_.Table()->First();
    }

private:
    void VisitBranch(int n) {
        bool skip = false;
        connection_->Disconnect();
        query_->Close();
        if (!host_.ConfigurarFilial(n, *connection_))
            skip = true;
        ThrowIfClosed();

        if (!skip) {
            try {
                if (!connection_->Connected())
                    connection_->Connect();
            } catch (const std::exception& e) {
                skip = true;
                host_.ShowConnectionError(std::string("Falha o conectar\r\n") + e.what());
            } catch (...) {
                skip = true;
                host_.ShowConnectionError("Falha o conectar\r\nUnknown error");
            }
            PumpMessages();
        }

        if (!skip) {
            PumpMessages();
            query_->Close();
            query_->ClearSql();
            for (std::string_view line : kStockQueryLines)
                query_->AddSqlLine(line);
            query_->SetParamInteger("CODIGO", host_.CodigoProduto());
            query_->Open();
            EstoqueRow row;
            row.LOJA = host_.NomeLoja();
            row.CODPRODUTO = query_->FieldAsInteger("CODIGO");
            row.NOMEPRODUTO = query_->FieldAsString("NOME");
            row.ESTOQUE = query_->FieldAsFloat("SALDO_ATU");
            host_.Table()->AppendRow(std::move(row));
        }

        host_.SetProgressPosition(n);
        PumpMessages();
    }

    void PumpMessages() {
        host_.ProcessMessages();
        ThrowIfClosed();
    }

    void ThrowIfClosed() {
        if (host_.Table() == nullptr)
            throw WindowClosed{};
    }

    void Cleanup() {
        if (query_)
            query_->Close();
        query_.reset();
        connection_->Disconnect();
        connection_.reset();
    }

    // The error already leaving the sweep is the one the user must see; a
    // second one from closing the connection would only hide it.
    void CleanupAfterError() noexcept {
        try {
            Cleanup();
        } catch (...) {
            query_.reset();
            connection_.reset();
        }
    }

    SweepHost& host_;
    std::unique_ptr<BranchConnection> connection_;
    std::unique_ptr<StockQuery> query_;
};

} // namespace

void RunStockSweep(SweepHost& host) { Sweep(host).Run(); }

} // namespace vorn
