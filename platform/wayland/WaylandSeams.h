// The Wayland backends of the seams, for the session's chooser; each speaks to the compositor
// pDisplay names (WAYLAND_DISPLAY) on a connection of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Crosshair.h"
#include "Foreground.h"
#include "MonitorWatch.h"
#include "Monitors.h"

namespace vx {

// Nothing where the compositor offers no layer shell; pWhy then says so.
std::unique_ptr<TCrosshairWindows> MakeWaylandCrosshairWindows(const std::string& pDisplay,
                                                               const std::vector<uint32_t>& pColours,
                                                               std::string& pWhy);

// The foreground window from the compositor's window list, with the program XWayland (pXDisplay,
// "" for none) names for an X window where the list names none; nothing where the compositor
// offers no window list. pSays is told which list it is, and what rules match there.
std::unique_ptr<TForegroundWatch> WatchWaylandForeground(const std::string& pDisplay,
                                                         const std::string& pXDisplay,
                                                         TForegroundChanged pChanged, TForegroundSays pSays);

// The compositor's outputs as monitors; none where it cannot be reached.
std::vector<TMonitorInfo> WaylandMonitors(const std::string& pDisplay);
std::unique_ptr<TMonitorWatch> WatchWaylandMonitors(const std::string& pDisplay,
                                                    std::function<void()> pChanged);

} // namespace vx
