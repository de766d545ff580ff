#include "ui/GridStyle.h"

#include <algorithm>
#include <vector>

#include <QEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QTableView>

namespace vorn {
namespace {

// Grid titles with the narrow padding of the design, so that "PRODUTO" fits
// its 60-pixel column.
class GridHeaderStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_HeaderMargin)
            return 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The width `column` needs for the values in rows `first` to `last`: the
// delegate's own measure of each cell, which pads the text as painting does,
// plus the grid line, which takes a pixel of every cell.
int NeededWidth(const QTableView& grid, int column, int first, int last) {
    const QAbstractItemModel* model = grid.model();
    int needed = 0;
    for (int row = first; row <= last; ++row)
        needed = std::max(needed, grid.sizeHintForIndex(model->index(row, column)).width());
    return needed > 0 && grid.showGrid() ? needed + 1 : needed;
}

// Narrows `spareColumn` by as much as the columns run past the right edge of
// the shown grid, not below the width of its title.
void MakeRoom(QTableView& grid, int spareColumn) {
    const QHeaderView& titles = *grid.horizontalHeader();
    const int overflow = titles.length() - grid.viewport()->width();
    if (overflow <= 0 || !grid.isVisible())
        return;
    const int width = grid.columnWidth(spareColumn);
    const int narrowest = std::min(width, titles.sectionSizeHint(spareColumn));
    grid.setColumnWidth(spareColumn, std::max(narrowest, width - overflow));
}

// Makes room in the shown grid whenever its viewport is shown or resized: a
// grid narrower than its columns (a window shrunk to a small desktop) would
// otherwise cut the rightmost number at its edge.
class RoomOnResize : public QObject {
  public:
    RoomOnResize(QTableView& grid, int spareColumn)
        : QObject(&grid), grid_(grid), spareColumn_(spareColumn) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            MakeRoom(grid_, spareColumn_);
        return QObject::eventFilter(watched, event);
    }

  private:
    QTableView& grid_;
    int spareColumn_;
};

} // namespace

QFont DesignFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void IndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    if (selectionModel() == nullptr || selectionModel()->currentIndex().row() != logicalIndex)
        return;

    const QPointF centre = QRectF(rect).center();
    const qreal half = 4.0;
    QPolygonF arrow;
    arrow << QPointF(centre.x() - half / 2, centre.y() - half)
          << QPointF(centre.x() + half / 2 + 0.5, centre.y())
          << QPointF(centre.x() - half / 2, centre.y() + half);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::ButtonText));
    painter->drawPolygon(arrow);
    painter->restore();
}

void SetUpTitleRow(QHeaderView& titles, int height) {
    auto* headerStyle = new GridHeaderStyle;
    headerStyle->setParent(&titles);
    titles.setStyle(headerStyle);
    titles.setSectionsMovable(false);
    titles.setSectionResizeMode(QHeaderView::Interactive);
    titles.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles.setHighlightSections(false);
    titles.setStretchLastSection(false);
    titles.setFixedHeight(height);
}

void SetUpIndicatorColumn(QHeaderView& indicator, int width, int rowHeight) {
    indicator.setSectionResizeMode(QHeaderView::Fixed);
    indicator.setDefaultSectionSize(rowHeight);
    indicator.setMinimumSectionSize(rowHeight);
    indicator.setFixedWidth(width);
    indicator.setHighlightSections(false);
    indicator.setSectionsClickable(false);
}

void KeepNumbersWhole(QTableView& grid, std::initializer_list<int> columns, int spareColumn) {
    const std::vector<int> numbers(columns);
    const QAbstractItemModel* model = grid.model();
    const auto widen = [&grid, numbers, spareColumn](int first, int last) {
        bool widened = false;
        for (const int column : numbers) {
            const int needed = NeededWidth(grid, column, first, last);
            if (grid.columnWidth(column) < needed) {
                grid.setColumnWidth(column, needed);
                widened = true;
            }
        }
        if (widened)
            MakeRoom(grid, spareColumn);
    };
    grid.viewport()->installEventFilter(new RoomOnResize(grid, spareColumn));
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &grid,
                     [widen](const QModelIndex&, int first, int last) { widen(first, last); });
    QObject::connect(model, &QAbstractItemModel::modelReset, &grid,
                     [widen, model] { widen(0, model->rowCount() - 1); });
    // The user's dragging stops where the widest value would be cut.
    QObject::connect(grid.horizontalHeader(), &QHeaderView::sectionResized, &grid,
                     [&grid, numbers](int column, int, int newSize) {
                         if (std::find(numbers.begin(), numbers.end(), column) == numbers.end())
                             return;
                         const int needed =
                             NeededWidth(grid, column, 0, grid.model()->rowCount() - 1);
                         if (newSize < needed)
                             grid.setColumnWidth(column, needed);
                     });
}

} // namespace vorn
