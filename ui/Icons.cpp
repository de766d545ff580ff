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
    // The sizes a title bar, a task bar or a task switcher asks for, up to
    // twice the usual density. Every size given is converted and handed to
    // the window manager as the window is made, so larger ones would only
    // delay the window: desktops take their large icon from the installed
    // files (the desktop entry's, the executable's resource).
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/vorn-estoque-%1.png").arg(side), QSize(side, side));
    return icon;
}

} // namespace vorn
