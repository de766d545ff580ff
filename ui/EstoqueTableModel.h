// bufEstoque: the result table. It owns the rows the sweep appends, four
// columns each, in the order they came, and gives the grid their display
// formats; the grid's selection model keeps the current row.
#pragma once

#include <vector>

#include <QAbstractTableModel>

#include "core/sweep/BranchVisitor.h"
#include "core/text/DisplayFormat.h"

namespace vorn {

class EstoqueTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Loja, CodProduto, NomeProduto, Estoque, ColumnCount };

    explicit EstoqueTableModel(NumberSeparators separators, QObject* parent = nullptr);

    // Appends `row` after the others.
    void AppendRow(EstoqueRow row);
    // Drops every row: the window's close releases the table.
    void Release();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    NumberSeparators separators_;
    std::vector<EstoqueRow> rows_;
};

} // namespace vorn
