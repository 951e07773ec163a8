// The X11 backends of the crosshair, foreground and monitor seams, for the session's chooser.
// Each speaks to the X server pDisplay names.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Crosshair.h"
#include "Foreground.h"
#include "MonitorWatch.h"

namespace vx {

std::unique_ptr<TCrosshairWindows>
MakeXCrosshairWindows(const std::string& pDisplay, const std::vector<uint32_t>& pColours, std::string& pWhy);
// pDisplay "": the first local display of this user's, once there is one.
std::unique_ptr<TForegroundWatch> WatchXForeground(const std::string& pDisplay, TForegroundChanged pChanged,
                                                   TForegroundSays pSays);
std::unique_ptr<TMonitorWatch> WatchXMonitors(const std::string& pDisplay, std::function<void()> pChanged);

} // namespace vx
