// frmEstoqueFiliais: the program's one window. It owns the result table
// bufEstoque and the command-line values, shows the table in a read-only grid
// and hosts the branch stock sweep, which its start timer runs once the event
// loop is up; each branch's name and settings stay with the sweep.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "core/config/CommandLine.h"
#include "core/sweep/ResultTable.h"
#include "core/sweep/StockSweep.h"
#include "core/text/DisplayFormat.h"

class QCloseEvent;
class QShowEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace vorn {
class EstoqueTableModel;
}

class TfrmEstoqueFiliais : public QWidget, public vorn::SweepView, public vorn::SweepPlanSource {
    Q_OBJECT

  public:
    // `values` are the command-line values the creation handler keeps;
    // `visit` visits one branch (the program hands in the Firebird one);
    // `separators` the regional number format read at start-up.
    TfrmEstoqueFiliais(vorn::CommandLineValues values, vorn::BranchVisitor visit,
                       vorn::NumberSeparators separators = vorn::RegionalNumberSeparators(),
                       QWidget* parent = nullptr);
    ~TfrmEstoqueFiliais() override;

    // The folder the branch configuration file is read from; the executable's
    // folder unless set otherwise.
    void SetConfigFolder(std::string folder) { configFolder_ = std::move(folder); }
    [[nodiscard]] const std::string& ConfigFolder() const { return configFolder_; }

    [[nodiscard]] const std::string& SufixoFiliais() const { return sufixoFiliais; }

    // Reads the plan and starts the branch visits now, ahead of the start
    // timer, which still shows everything they find from when it fires; no
    // message runs meanwhile. What start-up does before the window exists
    // (AdoptVisits), for a window whose configuration folder is set after its
    // creation. Without either, the timer starts them. A close before the
    // timer fires abandons them.
    void BeginVisits();
    // Takes visits begun before the window existed, by a StockSweep without
    // a view over this window's configuration, as BeginVisits() would have
    // begun them.
    void AdoptVisits(std::unique_ptr<vorn::StockSweep> sweep);

    // Whether the sweep has run to its end, stopped at an error or been
    // abandoned by a close; false before it starts and while visits are due.
    [[nodiscard]] bool SweepEnded() const { return sweep_ && sweep_->Ended(); }
    // Waits up to `bound` until no branch visit is running any more, also
    // the ones a close abandoned, and their threads have ended; true when
    // none is. For the program's exit.
    bool WaitForVisits(std::chrono::milliseconds bound);

    // bufEstoque, or nullptr once the window has closed.
    [[nodiscard]] vorn::ResultTable* Table() { return bufEstoque.get(); }

    // The sweep's view of the window.
    [[nodiscard]] bool IsOpen() override { return bufEstoque != nullptr; }
    void AppendRow(const vorn::EstoqueRow& row) override;
    void SetProgress(int position) override;
    void ShowConnectionError(int n, const std::string& message) override;

    // The sweep's plan: FILIAIS-<suffix>.ini in the configuration folder.
    [[nodiscard]] vorn::IniFile ReadConfiguration() override;
    [[nodiscard]] std::optional<vorn::ConfiguredBranch>
    ConfigurarFilial(int n, const vorn::IniFile& configuration) override;

    [[nodiscard]] std::int32_t CodigoProduto() const { return codigoProduto; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Components, as the layout names them; each carries its name as its
    // object name, which is how tests find them.
    QLabel* pnlCabecalho1 = nullptr;
    QPushButton* BtnFechar = nullptr;
    QProgressBar* progress = nullptr;
    QTableView* dbgEstoque = nullptr;
    vorn::EstoqueTableModel* dtsEstoque = nullptr;
    QTimer* tmrEstoque = nullptr;

    void BuildLayout(const vorn::NumberSeparators& separators);
    QWidget* BuildHeaderPanel();
    QWidget* BuildCloseButton(QWidget* panel);
    QWidget* BuildProgressBar();
    QWidget* BuildGrid(const vorn::NumberSeparators& separators);
    void BuildStartTimer();
    // Sized to fit the primary screen's desktop and centred on it.
    void CentreOnDesktop();
    void FormCreate(const vorn::CommandLineValues& values);
    void FormClose();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void BtnFecharClick();
    void tmrEstoqueTimer();
    void VisitsReady();
    void ProcessMessages();
    [[nodiscard]] std::unique_ptr<vorn::StockSweep> MakeSweep();
    // A visit's wake-up: a queued call of VisitsReady().
    [[nodiscard]] std::function<void()> Wake();
    void FollowCurrentRow(int row);

    std::unique_ptr<vorn::ResultTable> bufEstoque;
    std::int32_t codigoProduto = 0;
    std::string sufixoFiliais;

    vorn::BranchVisitor visit_;
    std::unique_ptr<vorn::StockSweep> sweep_;
    std::string configFolder_;
    bool holdMessages_ = false; // while BeginVisits() reads the plan

    // The key press being delivered, so that a press bubbling up from the
    // focused control to its parents is previewed only once.
    const QEvent* previewedKey_ = nullptr;
    const QObject* previewedReceiver_ = nullptr;
};
