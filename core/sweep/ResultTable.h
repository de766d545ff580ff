// bufEstoque: the window's in-memory result table. Four typed columns, rows in
// append order, a current row. Qt-free so that the sweep and its tests can fill
// it without a window; the grid watches it through an Observer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct EstoqueRow {
    std::string LOJA;
    std::int32_t CODPRODUTO = 0;
    std::string NOMEPRODUTO;
    double ESTOQUE = 0.0;
};

class ResultTable {
  public:
    // Told about changes, for a view that shows the table.
    class Observer {
      public:
        // `row` is the last row, already in the table.
        virtual void RowAppended(std::size_t row) = 0;
        virtual void CurrentRowChanged(std::size_t row) = 0;
        // Close() is about to drop every row; the rows are still readable.
        virtual void TableAboutToBeCleared() = 0;
        // The table is being destroyed; its rows are still readable.
        virtual void TableReleased() = 0;

      protected:
        ~Observer() = default;
    };

    // Capacities in bytes of the text columns LOJA and NOMEPRODUTO.
    static constexpr std::size_t kLojaSize = 50;
    static constexpr std::size_t kNomeProdutoSize = 70;

    ResultTable() = default;
    ResultTable(const ResultTable&) = delete;
    ResultTable& operator=(const ResultTable&) = delete;
    ~ResultTable(); // tells the observer the table is gone

    // Neither can fail. Opening an open table does nothing; closing drops the
    // rows, telling the observer first.
    void Open() { open_ = true; }
    void Close();
    [[nodiscard]] bool Active() const { return open_; }

    // Appends and posts one row. Text longer than its column's capacity is cut
    // to the last whole UTF-8 character that fits. Throws vorn::Error when the
    // table is closed.
    void AppendRow(EstoqueRow row);

    // Makes the first row current; nothing happens on an empty table.
    void First();

    [[nodiscard]] std::size_t RowCount() const { return rows_.size(); }
    [[nodiscard]] const EstoqueRow& Row(std::size_t index) const { return rows_.at(index); }
    [[nodiscard]] std::optional<std::size_t> CurrentRow() const { return current_; }
    void SetCurrentRow(std::size_t row); // the grid moving its cursor

    void SetObserver(Observer* observer) { observer_ = observer; }

  private:
    std::vector<EstoqueRow> rows_;
    std::optional<std::size_t> current_;
    bool open_ = false;
    Observer* observer_ = nullptr;
};

} // namespace vorn
