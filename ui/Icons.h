// The program's two pictures, drawn once (scripts/make-icons) and carried as
// resources: the open door on the close button, 16 x 16 logical pixels with a
// file for each density and a greyed copy for the disabled button, and the
// application icon.
#pragma once

#include <QIcon>

namespace vorn {

// The open door for 1x, 1.5x, 2x and 3x, normal and disabled.
[[nodiscard]] QIcon DoorIcon();

// The application icon of the windows, 16 to 64 pixels.
[[nodiscard]] QIcon ApplicationIcon();

} // namespace vorn
