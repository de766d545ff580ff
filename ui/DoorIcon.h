// The program's two pictures, drawn in code so that they stay sharp at any
// pixel density: the open door on the close button (16 x 16 logical pixels,
// with a greyed copy for the disabled button) and the application icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace vorn {

// The open door at 16 x 16 logical pixels for one device pixel ratio;
// `disabled` gives the greyed copy.
[[nodiscard]] QPixmap DoorPixmap(qreal devicePixelRatio, bool disabled = false);

// The open door for 1x, 1.5x, 2x and 3x, normal and disabled.
[[nodiscard]] QIcon DoorIcon();

// The application icon as a square image of `size` pixels (also what the
// icon files are made from).
[[nodiscard]] QImage ApplicationIconImage(int size);

// The application icon at the usual sizes.
[[nodiscard]] QIcon ApplicationIcon();

} // namespace vorn
