// The monitors seam filled from Qt's screens, in physical desktop pixels, and the way back to
// Qt's logical coordinates for placing a window.
#pragma once

#include <QRect>

#include <string>

#include "Monitors.h"

namespace vx {

// The monitor list from Qt's screens, their sizes from the X server pXDisplay under X: read on the
// UI thread each time it asks; other threads get the list it read last, so that no connection
// thread ever waits for the UI.
TMonitorSource QtMonitorSource(const std::string& pXDisplay);
// A desktop rectangle (physical pixels, primary at 0,0) in Qt's logical window coordinates.
QRect LogicalRect(const TRect& pDesktop);

} // namespace vx
