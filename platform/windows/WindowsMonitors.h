// The system's monitors in enumeration order, in physical pixels (the program is per-monitor
// DPI aware through its manifest).
#pragma once

#include <vector>

#include "Monitors.h"

namespace vx {

std::vector<TMonitorInfo> WindowsMonitors();

} // namespace vx
