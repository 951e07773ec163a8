// The monitors seam filled from Qt's screens, in physical pixels, and the way back to Qt's
// logical coordinates for placing a window.
#pragma once

#include <QRect>

#include "Monitors.h"

namespace vx {

void InstallQtMonitorSource();
QRect LogicalRect(const TRect& pPhysical);

} // namespace vx
