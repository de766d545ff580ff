/*
 * Serves the result rows to Qt's views from a vector in memory. Rows enter at the end through
 * AppendRow and leave together through Release, each wrapped in the begin and end calls that keep
 * attached views in step. Cells are turned into text only when a view asks through data, with
 * separators_ shaping the ESTOQUE figures.
 */
#include "ui/EstoqueTableModel.h"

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

void EstoqueTableModel::AppendRow(EstoqueRow row) {
    // The count before the push is the new row's index: with 3 rows stored, first and last are
    // both 3.
    const int appended = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), appended, appended);
    rows_.push_back(std::move(row));
    // Emits rowsInserted, so the row must already be stored: KeepNumbersWhole measures its cells
    // in response.
    endInsertRows();
}

void EstoqueTableModel::Release() {
    beginResetModel();
    rows_.clear();
    // Listeners to modelReset now see no rows, so a range of 0 to rowCount() - 1 is empty.
    endResetModel();
}

int EstoqueTableModel::rowCount(const QModelIndex& parent) const {
    // A cell has no child rows in a flat table, so only the invalid root index gets the count.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EstoqueTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EstoqueTableModel::data(const QModelIndex& index, int role) const {
    // Also rejects rows and columns out of range and indexes of another model, which the unchecked
    // rows_ access below depends on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EstoqueRow& row = rows_[static_cast<std::size_t>(index.row())];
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
        // Titles stay left-aligned even above the right-aligned number columns.
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    // The indicator column: its mark is drawn, not text, so assistive tools
    // tell the current row by its selection and read no symbol for it.
    if (section < 0 || section >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString();
    return {};
}

Qt::ItemFlags EstoqueTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsEditable the views offer no editing.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace vorn
