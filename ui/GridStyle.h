// How the stock window looks beyond plain widget settings: the design's fonts,
// the grid's title row with the design's narrow padding and its indicator
// column that marks the current row.
#pragma once

#include <QFont>
#include <QHeaderView>

namespace vorn {

// Tahoma where Windows has it; elsewhere the substitute nearest in width
// first, so that the designed column widths still hold their texts.
QFont DesignFont(int pixelSize, bool bold);

// The grid's indicator column: an arrow drawn on the current row, sharp at any
// density and narrow enough for the column, where a text glyph would be cut.
// The model still gives the arrow as text, for accessibility.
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

} // namespace vorn
