// Hears of the monitors changing: one plugged in or switched on, one gone, a resolution or layout
// changed. What the change is, the monitor list says again (ListMonitors).
#pragma once

#include <functional>
#include <memory>

#include "DesktopSession.h"

namespace vx {

class TMonitorWatch {
public:
    virtual ~TMonitorWatch() = default;
};

// The watch pSession offers: pChanged runs on the watch's own thread after each change (a burst of
// the system's events is one change). Nothing where the desktop cannot say (no display
// reachable); the watch ends with the object.
std::unique_ptr<TMonitorWatch> WatchMonitors(const TDesktopSession& pSession, std::function<void()> pChanged);

} // namespace vx
