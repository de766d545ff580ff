// frmEstoqueFiliais: the program's one window. It shows the result table
// bufEstoque in a read-only grid, and from its start timer's first tick the
// branch stock sweep fills it with what the branch visits find, while the
// progress bar advances. F1, the close button or the close box close it.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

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

class TfrmEstoqueFiliais : public QWidget, private vorn::SweepView {
    Q_OBJECT

  public:
    // `sweep` is the run's sweep, started by start-up or still to start;
    // what it finds is shown from the start timer's first tick on.
    // `separators` are the regional number format read at start-up.
    TfrmEstoqueFiliais(vorn::StockSweep& sweep, vorn::NumberSeparators separators,
                       QWidget* parent = nullptr);
    ~TfrmEstoqueFiliais() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Components, as the layout names them; each carries its name as its
    // object name, which is how tests and assistive tools find them.
    QLabel* pnlCabecalho1 = nullptr;
    QPushButton* BtnFechar = nullptr;
    QProgressBar* progress = nullptr;
    QTableView* dbgEstoque = nullptr;
    vorn::EstoqueTableModel* bufEstoque = nullptr;
    QTimer* tmrEstoque = nullptr;

    void BuildLayout(const vorn::NumberSeparators& separators);
    QWidget* BuildHeaderPanel();
    QWidget* BuildCloseButton(QWidget* panel);
    QWidget* BuildProgressBar();
    QWidget* BuildGrid(const vorn::NumberSeparators& separators);
    void BuildCloseKey();
    void BuildStartTimer();
    // Sized to fit the primary screen's desktop and centred on it.
    void CentreOnDesktop();
    void FormCreate();
    void FormClose();
    void BtnFecharClick();
    void tmrEstoqueTimer();
    void MakeCurrent(int row);

    // The sweep's view of the window.
    void AppendRow(const vorn::EstoqueRow& row) override;
    void SetProgress(int position) override;
    void ShowConnectionError(const std::string& message) override;
    void SweepFinished() override;
    void SweepFailed(const std::string& message) override;
    void RunSoon(std::function<void()> task) override;

    vorn::StockSweep& sweep_;
};
