// How the stock window looks beyond plain widget settings: the design's fonts,
// the grid's title row with the design's narrow padding, its indicator column
// that marks the current row, and number columns that widen rather than show
// a number cut.
#pragma once

#include <initializer_list>

#include <QFont>
#include <QHeaderView>

class QTableView;

namespace vorn {

// Tahoma where Windows has it; elsewhere the substitute nearest in width
// first, so that the designed column widths still hold their texts.
QFont DesignFont(int pixelSize, bool bold);

// The grid's indicator column: an arrow drawn on the current row (its
// selection model's), sharp at any density and narrow enough for the column,
// where a text glyph would be cut.
class IndicatorHeader : public QHeaderView {
  public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// Titles left-aligned, `height` high, with the design's narrow padding; the
// user can drag their borders but not move them.
void SetUpTitleRow(QHeaderView& titles, int height);

// The indicator column `width` wide, rows `rowHeight` high and not resizable.
void SetUpIndicatorColumn(QHeaderView& indicator, int width, int rowHeight);

// Keeps each of `columns` at least as wide as its shown values need, once the
// grid has its model: a column widens when an appended row needs it and
// cannot be dragged narrower than that, so no number is ever cut or elided.
// A column whose values fit keeps the width it was given. When a widened
// column would run past the grid's right edge, or the grid is shown narrower
// than its columns, `spareColumn`, a text column whose text may be cut
// anyway, gives up the difference (down to the width of its title), so that
// the numbers stay in view.
void KeepNumbersWhole(QTableView& grid, std::initializer_list<int> columns, int spareColumn);

} // namespace vorn
