#include "ui/Icons.h"

#include <QString>

namespace vorn {

QIcon DoorIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48}) {
        const QSize size(side, side);
        icon.addFile(QStringLiteral(":/icons/door-%1.png").arg(side), size, QIcon::Normal);
        icon.addFile(QStringLiteral(":/icons/door-disabled-%1.png").arg(side), size,
                     QIcon::Disabled);
    }
    return icon;
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vorn-estoque-%1.png").arg(side), QSize(side, side));
    return icon;
}

} // namespace vorn
