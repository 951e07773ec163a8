// The monitors seam: the system's monitors in enumeration order, in physical pixels.
#pragma once

#include <functional>
#include <vector>

#include "DesktopInput.h"

namespace vx {

struct TMonitorInfo {
    TRect Full;     // the whole monitor in desktop coordinates
    TRect WorkArea; // the part not covered by task bars
    bool Primary = false;
    bool operator==(const TMonitorInfo&) const = default;
};

using TMonitorSource = std::function<std::vector<TMonitorInfo>()>;

// Installs the enumeration the platform offers; with none installed the list is empty.
void InstallMonitorSource(TMonitorSource pSource);
std::vector<TMonitorInfo> ListMonitors();

// The first primary monitor of the list, if there is one.
const TMonitorInfo* PrimaryMonitor(const std::vector<TMonitorInfo>& pMonitors);

} // namespace vx
