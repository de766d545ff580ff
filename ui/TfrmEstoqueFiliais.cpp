#include "ui/TfrmEstoqueFiliais.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/ErrorReport.h"
#include "ui/EstoqueTableModel.h"
#include "ui/GridStyle.h"
#include "ui/Icons.h"

namespace {

// Sizes in logical pixels (pixels at 96 per inch); Qt scales them with the
// screen's density.
constexpr int kClientWidth = 710;
constexpr int kClientHeight = 281;
constexpr int kPanelHeight = 31;
constexpr int kButtonWidth = 91;
constexpr int kProgressHeight = 25;
constexpr int kGridHeight = 220;
constexpr int kIndicatorWidth = 12;
constexpr int kRowHeight = 18;
constexpr int kColumnWidths[vorn::EstoqueTableModel::ColumnCount] = {120, 60, 388, 70};
constexpr int kTimerInterval = 100;

} // namespace

TfrmEstoqueFiliais::TfrmEstoqueFiliais(vorn::StockSweep& sweep, vorn::NumberSeparators separators,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      sweep_(sweep) {
    BuildLayout(separators);
    vorn::RunGuarded([this] { FormCreate(); });
}

TfrmEstoqueFiliais::~TfrmEstoqueFiliais() {
    // No visit's news reaches this object from now on.
    sweep_.Cancel();
}

void TfrmEstoqueFiliais::BuildLayout(const vorn::NumberSeparators& separators) {
    setObjectName(QStringLiteral("frmEstoqueFiliais"));
    setWindowTitle(QStringLiteral("Estoque nas Filiais"));
    setFixedSize(kClientWidth, kClientHeight);

    // Docked from the top down; the stretch is the strip of plain window
    // background below the grid.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(BuildHeaderPanel());
    column->addWidget(BuildProgressBar());
    column->addWidget(BuildGrid(separators));
    column->addStretch(1);

    BuildCloseKey();
    BuildStartTimer();

    dbgEstoque->setFocus(Qt::OtherFocusReason);
    CentreOnDesktop();
}

QWidget* TfrmEstoqueFiliais::BuildHeaderPanel() {
    // The caption centred over the whole panel, the close button docked at
    // its right edge.
    pnlCabecalho1 = new QLabel(QStringLiteral("Estoque nas filiais"), this);
    pnlCabecalho1->setObjectName(QStringLiteral("pnlCabecalho1"));
    pnlCabecalho1->setAlignment(Qt::AlignCenter);
    pnlCabecalho1->setFixedHeight(kPanelHeight);
    pnlCabecalho1->setFont(vorn::DesignFont(16, true));
    pnlCabecalho1->setAutoFillBackground(true);
    QPalette palette = pnlCabecalho1->palette();
    // The highlight colour, steady whether or not the window is active.
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    palette.setColor(QPalette::Window, highlight);
    palette.setColor(QPalette::WindowText, Qt::white);
    pnlCabecalho1->setPalette(palette);

    auto* panelRow = new QHBoxLayout(pnlCabecalho1);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->setSpacing(0);
    panelRow->addStretch(1);
    panelRow->addWidget(BuildCloseButton(pnlCabecalho1));
    return pnlCabecalho1;
}

QWidget* TfrmEstoqueFiliais::BuildCloseButton(QWidget* panel) {
    BtnFechar = new QPushButton(QStringLiteral("F1 - Fechar"), panel);
    BtnFechar->setObjectName(QStringLiteral("BtnFechar"));
    BtnFechar->setFixedSize(kButtonWidth, kPanelHeight);
    BtnFechar->setFont(vorn::DesignFont(11, false));
    BtnFechar->setIcon(vorn::DoorIcon());
    BtnFechar->setIconSize(QSize(16, 16));
    BtnFechar->setFocusPolicy(Qt::NoFocus);
    BtnFechar->setAutoDefault(false);
    QPalette palette = BtnFechar->palette();
    palette.setColor(QPalette::ButtonText, Qt::black);
    BtnFechar->setPalette(palette);
    connect(BtnFechar, &QPushButton::clicked, this,
            [this] { vorn::RunGuarded([this] { BtnFecharClick(); }); });
    return BtnFechar;
}

QWidget* TfrmEstoqueFiliais::BuildProgressBar() {
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setOrientation(Qt::Horizontal);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFocusPolicy(Qt::NoFocus);
    progress->setFixedHeight(kProgressHeight);
    // Read out with its value: the branches looked up so far.
    progress->setAccessibleName(QStringLiteral("Filiais consultadas"));
    return progress;
}

QWidget* TfrmEstoqueFiliais::BuildGrid(const vorn::NumberSeparators& separators) {
    bufEstoque = new vorn::EstoqueTableModel(separators, this);
    bufEstoque->setObjectName(QStringLiteral("bufEstoque"));

    dbgEstoque = new QTableView(this);
    dbgEstoque->setObjectName(QStringLiteral("dbgEstoque"));
    // Read out as the panel's caption; its columns by their titles.
    dbgEstoque->setAccessibleName(pnlCabecalho1->text());
    dbgEstoque->setVerticalHeader(new vorn::IndicatorHeader(dbgEstoque));
    dbgEstoque->setFixedHeight(kGridHeight);
    const QFont gridFont = vorn::DesignFont(11, true);
    dbgEstoque->setFont(gridFont);
    dbgEstoque->horizontalHeader()->setFont(gridFont);
    // The table only after the font: the titles are measured once, in the
    // font they are shown in. Bound from the start, so that the titles show
    // while the table has no rows yet.
    dbgEstoque->setModel(bufEstoque);
    dbgEstoque->setBackgroundRole(QPalette::Base);
    dbgEstoque->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgEstoque->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgEstoque->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgEstoque->setShowGrid(true);
    dbgEstoque->setWordWrap(false);
    dbgEstoque->setTabKeyNavigation(true);
    dbgEstoque->setCornerButtonEnabled(false);
    dbgEstoque->setFocusPolicy(Qt::StrongFocus);

    vorn::SetUpTitleRow(*dbgEstoque->horizontalHeader(), kRowHeight + 2);
    for (int c = 0; c < vorn::EstoqueTableModel::ColumnCount; ++c)
        dbgEstoque->setColumnWidth(c, kColumnWidths[c]);
    // A cut number reads as another number (1.234.567,891 as "1.234.56…"),
    // so the number columns widen beyond their designed widths when they
    // must, first into the grid's room to their right, then into the name
    // column; names may be cut.
    vorn::KeepNumbersWhole(*dbgEstoque,
                           {vorn::EstoqueTableModel::CodProduto, vorn::EstoqueTableModel::Estoque},
                           vorn::EstoqueTableModel::NomeProduto);
    vorn::SetUpIndicatorColumn(*dbgEstoque->verticalHeader(), kIndicatorWidth, kRowHeight);

    return dbgEstoque;
}

void TfrmEstoqueFiliais::BuildCloseKey() {
    // F1 with any of Shift, Ctrl, Alt and Meta held clicks the close button.
    // A shortcut of the window: it does not reach a box open over it.
    auto* closeKey = new QAction(BtnFechar->text(), this);
    closeKey->setObjectName(QStringLiteral("FecharKey"));
    QList<QKeySequence> keys;
    const Qt::KeyboardModifier modifiers[] = {Qt::ShiftModifier, Qt::ControlModifier,
                                              Qt::AltModifier, Qt::MetaModifier};
    for (unsigned held = 0; held < 16; ++held) {
        Qt::KeyboardModifiers combination;
        for (unsigned bit = 0; bit < 4; ++bit) {
            if (held & (1u << bit))
                combination |= modifiers[bit];
        }
        keys.append(QKeySequence(QKeyCombination(combination, Qt::Key_F1)));
    }
    closeKey->setShortcuts(keys);
    closeKey->setShortcutContext(Qt::WindowShortcut);
    connect(closeKey, &QAction::triggered, BtnFechar, &QPushButton::click);
    addAction(closeKey);
}

void TfrmEstoqueFiliais::BuildStartTimer() {
    tmrEstoque = new QTimer(this);
    tmrEstoque->setObjectName(QStringLiteral("tmrEstoque"));
    tmrEstoque->setInterval(kTimerInterval);
    tmrEstoque->setSingleShot(true);
    connect(tmrEstoque, &QTimer::timeout, this,
            [this] { vorn::RunGuarded([this] { tmrEstoqueTimer(); }); });
    // Enabled from its creation, as the layout has it: its tick comes 100 ms
    // after, once the event loop runs.
    tmrEstoque->start();
}

void TfrmEstoqueFiliais::CentreOnDesktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The designed size where it fits. A desktop too small for it (a dense
    // screen of few pixels: 1280 x 1024 at twice the density is 640 x 512)
    // gets the window shrunk to it, frame included once the frame is known,
    // so that the close button and the title bar stay on the screen: the
    // grid scrolls sideways, or gives up rows, never below its titles and
    // one row.
    const QRect desktop = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QSize fitted(std::min(kClientWidth, desktop.width() - frame.width()),
                       std::min(kClientHeight, desktop.height() - frame.height()));
    const int shortfall = kClientHeight - fitted.height();
    dbgEstoque->setFixedHeight(std::max(kGridHeight - shortfall, 2 * kRowHeight + 2));
    setFixedSize(fitted.expandedTo(minimumSizeHint()));
    // Centred; a window still larger than the desktop keeps its top left
    // corner, title bar and close box there.
    const QSize outer = size() + frame;
    move(desktop.x() + std::max(0, (desktop.width() - outer.width()) / 2),
         desktop.y() + std::max(0, (desktop.height() - outer.height()) / 2));
}

void TfrmEstoqueFiliais::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame is known once the window exists on the screen (not before,
    // and later still under some window managers): fitted again if it runs
    // past the desktop.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && !event->spontaneous() && !screen->availableGeometry().contains(frameGeometry()))
        CentreOnDesktop();
}

void TfrmEstoqueFiliais::FormCreate() {
    vorn::SetApplicationTitle(QStringLiteral("Vorn_Estoque.exe"));
}

void TfrmEstoqueFiliais::closeEvent(QCloseEvent* event) {
    vorn::RunGuarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TfrmEstoqueFiliais::FormClose() {
    // Visits still running finish unseen; nothing of theirs reaches the table.
    sweep_.Cancel();
    bufEstoque->Release();
}

void TfrmEstoqueFiliais::BtnFecharClick() {
    close();
}

void TfrmEstoqueFiliais::tmrEstoqueTimer() {
    progress->setValue(0);
    progress->setMaximum(vorn::kBranchCount);
    sweep_.Show(*this);
}

void TfrmEstoqueFiliais::MakeCurrent(int row) {
    const QModelIndex index = bufEstoque->index(row, 0);
    dbgEstoque->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    dbgEstoque->scrollTo(index);
}

void TfrmEstoqueFiliais::AppendRow(const vorn::EstoqueRow& row) {
    bufEstoque->AppendRow(row);
    // A posted row becomes the current one, as the grid shows it.
    MakeCurrent(bufEstoque->rowCount() - 1);
}

void TfrmEstoqueFiliais::SetProgress(int position) {
    // The bar repaints itself at once on every step; with its updates off for
    // the change, it is painted once with the rows shown in the same pass, in
    // the window's next frame.
    progress->setUpdatesEnabled(false);
    progress->setValue(position);
    progress->setUpdatesEnabled(true);
}

void TfrmEstoqueFiliais::ShowConnectionError(const std::string& message) {
    vorn::ShowConnectionErrorBox(this, QStringLiteral("Falha o conectar\r\n") +
                                           QString::fromStdString(message));
}

void TfrmEstoqueFiliais::SweepFinished() {
    if (bufEstoque->rowCount() > 0)
        MakeCurrent(0);
}

void TfrmEstoqueFiliais::SweepFailed(const std::string& message) {
    vorn::ShowStandardErrorReport(QString::fromStdString(message));
}

void TfrmEstoqueFiliais::RunSoon(std::function<void()> task) {
    // Dropped with the window: a closed window's sweep has nothing to show.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}
