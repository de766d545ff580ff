// dtsEstoque: the data source between the result table bufEstoque and the grid.
// It shows nothing until a table is bound, follows the table's appends and its
// current row, and falls back to no rows when the table is closed or released.
#pragma once

#include <QAbstractTableModel>

#include "core/sweep/ResultTable.h"
#include "core/text/DisplayFormat.h"

namespace vorn {

class EstoqueTableModel : public QAbstractTableModel, private ResultTable::Observer {
    Q_OBJECT

  public:
    enum Column { Loja, CodProduto, NomeProduto, Estoque, ColumnCount };

    // The unformatted value of a cell: QString for text, int, double.
    static constexpr int RawValueRole = Qt::UserRole + 1;
    // Of a row's vertical header: true on the current row, which the grid's
    // indicator column marks. The mark is drawn, not text: assistive tools
    // tell the current row by its selection and read no symbol for it.
    static constexpr int CurrentRowRole = Qt::UserRole + 2;

    explicit EstoqueTableModel(NumberSeparators separators = RegionalNumberSeparators(),
                               QObject* parent = nullptr);
    ~EstoqueTableModel() override;

    // Binds the model to `table` (nullptr unbinds); either way a reset. The
    // model observes the table until it is unbound or released.
    void SetDataSet(ResultTable* table);
    [[nodiscard]] ResultTable* DataSet() const { return table_; }

    // The grid moving its cursor: makes `row` the table's current row.
    void SetCurrentRow(int row);
    // The table's current row, or -1 when there is none.
    [[nodiscard]] int CurrentRow() const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // The table's current row moved (appended row, First(), the grid's cursor).
    void currentRowChanged(int row);

  private:
    void RowAppended(std::size_t row) override;
    void CurrentRowChanged(std::size_t row) override;
    void TableAboutToBeCleared() override;
    void TableReleased() override;
    void ResetToNoRows(ResultTable* table);

    NumberSeparators separators_;
    ResultTable* table_ = nullptr;
    // Rows the views know about. Kept apart from the table's own count because
    // the table has already grown when it reports an append, and the views
    // must see the old count until the insertion is announced.
    int rows_ = 0;
    int currentRow_ = -1;
};

} // namespace vorn
