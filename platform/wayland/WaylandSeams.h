// The Wayland backends of the seams, for the session's chooser; each speaks to the compositor
// pDisplay names (WAYLAND_DISPLAY) on a connection of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Crosshair.h"

namespace vx {

// Nothing where the compositor offers no layer shell; pWhy then says so.
std::unique_ptr<TCrosshairWindows> MakeWaylandCrosshairWindows(const std::string& pDisplay,
                                                               const std::vector<uint32_t>& pColours,
                                                               std::string& pWhy);

} // namespace vx
