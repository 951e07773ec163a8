// What the X server's RandR monitors report of their size, read over an xcb connection of its own
// (a toolkit's program already speaks xcb; Xlib would load more into it than this needs).
#pragma once

#include <string>
#include <vector>

#include "Monitors.h"
#include "XcbScreen.h"

namespace vx {

// Each monitor's rectangle in the X screen's coordinates with the millimetres its first output
// reports (0 where it reports none: the X server then makes a monitor's size up from its dots per
// inch); a monitor set up by hand without an output carries the size it was given. Nothing where
// the X display pDisplay ("" for none) does not answer.
std::vector<TMonitorInfo> XcbMonitorSizes(const std::string& pDisplay);
// The same, on a connection the caller has.
std::vector<TMonitorInfo> XcbMonitors(const TXcbScreen& pX);

} // namespace vx
