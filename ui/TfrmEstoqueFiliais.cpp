#include "ui/TfrmEstoqueFiliais.h"

#include <algorithm>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/config/BranchConfig.h"
#include "ui/DoorIcon.h"
#include "ui/ErrorReport.h"
#include "ui/EstoqueTableModel.h"
#include "ui/GridStyle.h"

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

// Assistive tools see the window as a window (a frame), not as the filler
// role a plain widget gets.
QAccessibleInterface* WindowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TfrmEstoqueFiliais") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

TfrmEstoqueFiliais::TfrmEstoqueFiliais(vorn::CommandLineValues values, vorn::BranchVisitor visit,
                                       vorn::NumberSeparators separators, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      visit_(std::move(visit)), configFolder_(vorn::PastaExecutavel()) {
    static const bool accessibleAsWindow = (QAccessible::installFactory(&WindowAccessible), true);
    (void)accessibleAsWindow;
    BuildLayout(separators);
    qApp->installEventFilter(this);
    vorn::RunGuarded([&] { FormCreate(values); });
    // Only now, so that a report from the creation handler is not overtaken
    // by the sweep.
    tmrEstoque->start();
}

TfrmEstoqueFiliais::~TfrmEstoqueFiliais() {
    // No visit's wake-up reaches this object from now on.
    if (sweep_)
        sweep_->End();
    if (qApp)
        qApp->removeEventFilter(this);
    // The model outlives nothing it observes.
    dtsEstoque->SetDataSet(nullptr);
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

    BuildStartTimer();

    // The icon is for the window manager, not for the window's first frame:
    // drawn once the event loop runs, after the window has been shown. By
    // then start-up has drawn the application icon at every size, and the
    // window takes that one rather than drawing it all again; a window made
    // without the program's start-up (in tests) draws its own.
    QTimer::singleShot(0, this, [this] {
        setWindowIcon(QGuiApplication::windowIcon().isNull() ? vorn::ApplicationIcon()
                                                             : QGuiApplication::windowIcon());
    });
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
    dtsEstoque = new vorn::EstoqueTableModel(separators, this);
    dtsEstoque->setObjectName(QStringLiteral("dtsEstoque"));

    dbgEstoque = new QTableView(this);
    dbgEstoque->setObjectName(QStringLiteral("dbgEstoque"));
    // Read out as the panel's caption; its columns by their titles.
    dbgEstoque->setAccessibleName(pnlCabecalho1->text());
    dbgEstoque->setVerticalHeader(new vorn::IndicatorHeader(dbgEstoque));
    dbgEstoque->setFixedHeight(kGridHeight);
    const QFont gridFont = vorn::DesignFont(11, true);
    dbgEstoque->setFont(gridFont);
    dbgEstoque->horizontalHeader()->setFont(gridFont);
    // The model only after the font: the titles are measured once, in the
    // font they are shown in.
    dbgEstoque->setModel(dtsEstoque);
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

    // The grid's cursor and the table's current row follow each other.
    connect(dtsEstoque, &vorn::EstoqueTableModel::currentRowChanged, this,
            &TfrmEstoqueFiliais::FollowCurrentRow);
    connect(dbgEstoque->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    dtsEstoque->SetCurrentRow(current.row());
            });
    return dbgEstoque;
}

void TfrmEstoqueFiliais::BuildStartTimer() {
    tmrEstoque = new QTimer(this);
    tmrEstoque->setObjectName(QStringLiteral("tmrEstoque"));
    tmrEstoque->setInterval(kTimerInterval);
    tmrEstoque->setSingleShot(false); // the handler switches it off
    connect(tmrEstoque, &QTimer::timeout, this, &TfrmEstoqueFiliais::tmrEstoqueTimer);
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

void TfrmEstoqueFiliais::FormCreate(const vorn::CommandLineValues& values) {
    vorn::SetApplicationTitle(QStringLiteral("Vorn_Estoque.exe"));

    if (!bufEstoque)
        bufEstoque = std::make_unique<vorn::ResultTable>();
    // The column definitions and their display formats are fixed in the
    // table's type, so resetting the table is closing it, and creating its
    // storage is opening it; neither can fail.
    bufEstoque->Close();
    bufEstoque->Open();

    sufixoFiliais = values.sufixoFiliais;
    codigoProduto = values.codigoProduto;
}

void TfrmEstoqueFiliais::closeEvent(QCloseEvent* event) {
    vorn::RunGuarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TfrmEstoqueFiliais::FormClose() {
    // Visits still running finish unseen; nothing of theirs reaches the table.
    if (sweep_)
        sweep_->End();
    if (bufEstoque) {
        // The field goes first: a sweep paused in a message point must find
        // no table rather than one being destroyed.
        std::unique_ptr<vorn::ResultTable> table = std::move(bufEstoque);
        table.reset();
    }
}

bool TfrmEstoqueFiliais::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        previewedKey_ = nullptr;
        previewedReceiver_ = nullptr;
        break;
    case QEvent::KeyPress: {
        if (!watched->isWidgetType())
            break;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != this)
            break;
        // An ignored key press is offered to each parent in turn, and each
        // offer passes this filter again; only the first one counts. Only
        // pointers are compared, never followed.
        const bool bubbling = event == previewedKey_ && watched == previewedReceiver_;
        previewedKey_ = event;
        previewedReceiver_ = widget->parentWidget();
        if (!bubbling) {
            const auto* key = static_cast<QKeyEvent*>(event);
            vorn::RunGuarded([&] { FormKeyDown(key->key(), key->modifiers()); });
        }
        break;
    }
    default:
        break;
    }
    // The key is never consumed: the focused control gets it as usual.
    return QWidget::eventFilter(watched, event);
}

void TfrmEstoqueFiliais::FormKeyDown(int key, Qt::KeyboardModifiers /*shift*/) {
    // Any modifiers: Shift+F1, Ctrl+F1 and Alt+F1 close as well.
    if (key == Qt::Key_F1)
        BtnFechar->click();
}

void TfrmEstoqueFiliais::BtnFecharClick() {
    close();
}

std::function<void()> TfrmEstoqueFiliais::Wake() {
    // A worker's wake-up only queues a call; the lock the sweep holds around
    // it keeps this object alive until the sweep has ended.
    return [this] {
        QMetaObject::invokeMethod(this, &TfrmEstoqueFiliais::VisitsReady, Qt::QueuedConnection);
    };
}

std::unique_ptr<vorn::StockSweep> TfrmEstoqueFiliais::MakeSweep() {
    return std::make_unique<vorn::StockSweep>(*this, visit_, codigoProduto, Wake());
}

void TfrmEstoqueFiliais::AdoptVisits(std::unique_ptr<vorn::StockSweep> sweep) {
    if (sweep_ || !sweep)
        return;
    sweep_ = std::move(sweep);
    sweep_->Attach(*this, Wake());
    if (!bufEstoque)
        sweep_->End();
}

void TfrmEstoqueFiliais::BeginVisits() {
    if (sweep_ || !bufEstoque)
        return;
    vorn::RunGuarded([this] {
        sweep_ = MakeSweep();
        // Before the window is shown: the messages waiting (the icon's
        // drawing among them) would only hold up its first frame.
        holdMessages_ = true;
        struct Release {
            bool& held;
            ~Release() { held = false; }
        } release{holdMessages_};
        sweep_->Begin(*this);
    });
}

void TfrmEstoqueFiliais::tmrEstoqueTimer() {
    vorn::RunGuarded([this] {
        dtsEstoque->SetDataSet(bufEstoque.get());
        progress->setValue(0);
        progress->setMaximum(vorn::kBranchCount);
        // Before any message is processed, so the handler cannot run twice.
        tmrEstoque->stop();
        if (!sweep_)
            sweep_ = MakeSweep();
        if (sweep_->Start(*this))
            bufEstoque->First();
    });
}

void TfrmEstoqueFiliais::VisitsReady() {
    vorn::RunGuarded([this] {
        if (sweep_ && sweep_->Consume())
            bufEstoque->First();
    });
}

bool TfrmEstoqueFiliais::WaitForVisits(std::chrono::milliseconds bound) {
    return !sweep_ || sweep_->WaitForVisits(bound);
}

void TfrmEstoqueFiliais::FollowCurrentRow(int row) {
    const QModelIndex index = dtsEstoque->index(row, 0);
    if (!index.isValid())
        return;
    dbgEstoque->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    dbgEstoque->scrollTo(index);
}

void TfrmEstoqueFiliais::AppendRow(const vorn::EstoqueRow& row) {
    bufEstoque->AppendRow(row);
}

void TfrmEstoqueFiliais::SetProgress(int position) {
    // The bar repaints itself at once on every step; with its updates off for
    // the change, it is painted once with the rows shown in the same pass, in
    // the window's next frame.
    progress->setUpdatesEnabled(false);
    progress->setValue(position);
    progress->setUpdatesEnabled(true);
}

void TfrmEstoqueFiliais::ProcessMessages() {
    if (!holdMessages_)
        QCoreApplication::processEvents();
}

void TfrmEstoqueFiliais::ShowConnectionError(int /*n*/, const std::string& message) {
    vorn::ShowConnectionErrorBox(this, QStringLiteral("Falha o conectar\r\n") +
                                           QString::fromStdString(message));
}

vorn::IniFile TfrmEstoqueFiliais::ReadConfiguration() {
    // The window stays live while a large file is read; a close stops the
    // waiting.
    return vorn::ReadConfiguration(
        vorn::ConfigFilePath(configFolder_, sufixoFiliais), [this] { ProcessMessages(); },
        [this] { return bufEstoque == nullptr; });
}

std::optional<vorn::ConfiguredBranch>
TfrmEstoqueFiliais::ConfigurarFilial(int n, const vorn::IniFile& configuration) {
    return vorn::ConfigurarFilial(n, configuration, [this] { ProcessMessages(); });
}
