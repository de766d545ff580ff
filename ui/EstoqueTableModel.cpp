#include "ui/EstoqueTableModel.h"

#include <algorithm>
#include <utility>

namespace vorn {
namespace {

QString ColumnTitle(int column) {
    switch (column) {
    case EstoqueTableModel::Loja:
        return QStringLiteral("LOJA");
    case EstoqueTableModel::CodProduto:
        return QStringLiteral("PRODUTO");
    case EstoqueTableModel::NomeProduto:
        return QStringLiteral("NOME");
    case EstoqueTableModel::Estoque:
        return QStringLiteral("ESTOQUE");
    default:
        return {};
    }
}

bool IsNumeric(int column) {
    return column == EstoqueTableModel::CodProduto || column == EstoqueTableModel::Estoque;
}

} // namespace

EstoqueTableModel::EstoqueTableModel(NumberSeparators separators, QObject* parent)
    : QAbstractTableModel(parent), separators_(std::move(separators)) {}

EstoqueTableModel::~EstoqueTableModel() {
    if (table_)
        table_->SetObserver(nullptr);
}

void EstoqueTableModel::SetDataSet(ResultTable* table) {
    if (table == table_)
        return;
    beginResetModel();
    if (table_)
        table_->SetObserver(nullptr);
    table_ = table;
    rows_ = 0;
    currentRow_ = -1;
    if (table_) {
        table_->SetObserver(this);
        rows_ = static_cast<int>(table_->RowCount());
        if (const auto current = table_->CurrentRow())
            currentRow_ = static_cast<int>(*current);
    }
    endResetModel();
}

void EstoqueTableModel::SetCurrentRow(int row) {
    if (table_ && row >= 0 && row < rows_)
        table_->SetCurrentRow(static_cast<std::size_t>(row));
}

int EstoqueTableModel::CurrentRow() const {
    return currentRow_ < rows_ ? currentRow_ : -1;
}

int EstoqueTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int EstoqueTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EstoqueTableModel::data(const QModelIndex& index, int role) const {
    if (!table_ || !index.isValid() || index.row() >= rows_ || index.column() >= ColumnCount)
        return {};
    const EstoqueRow& row = table_->Row(static_cast<std::size_t>(index.row()));
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Loja:
            return QString::fromStdString(row.LOJA);
        case CodProduto:
            return QString::fromStdString(FormatCodigo(row.CODPRODUTO));
        case NomeProduto:
            return QString::fromStdString(row.NOMEPRODUTO);
        case Estoque:
            return QString::fromStdString(FormatEstoque(row.ESTOQUE, separators_));
        }
        break;
    case RawValueRole:
        switch (column) {
        case Loja:
            return QString::fromStdString(row.LOJA);
        case CodProduto:
            return QVariant(static_cast<int>(row.CODPRODUTO));
        case NomeProduto:
            return QString::fromStdString(row.NOMEPRODUTO);
        case Estoque:
            return QVariant(row.ESTOQUE);
        }
        break;
    case Qt::TextAlignmentRole:
        return static_cast<int>((IsNumeric(column) ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignVCenter);
    default:
        break;
    }
    return {};
}

QVariant EstoqueTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= ColumnCount)
            return {};
        if (role == Qt::DisplayRole)
            return ColumnTitle(section);
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    if (section < 0 || section >= rows_)
        return {};
    if (role == CurrentRowRole)
        return section == CurrentRow();
    if (role == Qt::DisplayRole)
        return QString();
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags EstoqueTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void EstoqueTableModel::RowAppended(std::size_t row) {
    // The table appends one row at a time, at its end.
    const int appended = static_cast<int>(row);
    Q_ASSERT(appended == rows_);
    beginInsertRows(QModelIndex(), appended, appended);
    rows_ = appended + 1;
    endInsertRows();
}

void EstoqueTableModel::CurrentRowChanged(std::size_t row) {
    const int previous = currentRow_;
    currentRow_ = static_cast<int>(row);
    if (currentRow_ >= rows_)
        return;
    int first = currentRow_;
    int last = currentRow_;
    if (previous >= 0 && previous < rows_) {
        first = std::min(first, previous);
        last = std::max(last, previous);
    }
    emit headerDataChanged(Qt::Vertical, first, last);
    emit currentRowChanged(currentRow_);
}

void EstoqueTableModel::TableAboutToBeCleared() {
    ResetToNoRows(table_);
}

void EstoqueTableModel::TableReleased() {
    // Called from the table's destructor: forget it without touching it.
    ResetToNoRows(nullptr);
}

void EstoqueTableModel::ResetToNoRows(ResultTable* table) {
    // The table still holds its rows, so the views can let go of them in
    // beginResetModel() before they are gone.
    beginResetModel();
    table_ = table;
    rows_ = 0;
    currentRow_ = -1;
    endResetModel();
}

} // namespace vorn
