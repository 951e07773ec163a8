// Hears of the monitors changing: one plugged in or switched on, one gone, a resolution or layout
// changed. What the change is, the monitor list says again (ListMonitors).
#pragma once

#include <functional>
#include <memory>

#include "DesktopSession.h"
#include "Monitors.h"

namespace vx {

class TMonitorWatch {
public:
    virtual ~TMonitorWatch() = default;
};

// The watch pSession offers: pChanged runs on the watch's own thread after each change (a burst of
// the system's events is one change). Nothing where the desktop cannot say (no display
// reachable); the watch ends with the object.
std::unique_ptr<TMonitorWatch> WatchMonitors(const TDesktopSession& pSession, std::function<void()> pChanged);

// The monitor list pSession offers a program without a toolkit of its own: X11's (RandR), the
// compositor's outputs under Wayland without XWayland, Windows' enumeration.
TMonitorSource MonitorSource(const TDesktopSession& pSession);

} // namespace vx
