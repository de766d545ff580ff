#include "ui/GridStyle.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>

namespace vorn {
namespace {

// Grid titles with the narrow padding of the design, so that "PRODUTO" fits
// its 60-pixel column.
class GridHeaderStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_HeaderMargin)
            return 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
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
    if (!model() || model()->headerData(logicalIndex, Qt::Vertical).toString().isEmpty())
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

} // namespace vorn
