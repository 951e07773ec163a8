// The Win32 backends of the crosshair, foreground and monitor seams, for the session's chooser.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Crosshair.h"
#include "Foreground.h"
#include "MonitorWatch.h"

namespace vx {

std::unique_ptr<TCrosshairWindows> MakeWin32CrosshairWindows(const std::vector<uint32_t>& pColours,
                                                             std::string& pWhy);
std::unique_ptr<TForegroundWatch> WatchWin32Foreground(TForegroundChanged pChanged);
std::unique_ptr<TMonitorWatch> WatchWin32Monitors(std::function<void()> pChanged);

} // namespace vx
