// The monitors seam: the system's monitors in enumeration order, in physical pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "DesktopInput.h"

namespace vx {

struct TMonitorInfo {
    TRect Full;     // the whole monitor in desktop coordinates
    TRect WorkArea; // the part not covered by task bars
    bool Primary = false;
    // The visible size in millimetres as the monitor reports it; 0 where it reports none.
    int WidthMM = 0, HeightMM = 0;
    bool operator==(const TMonitorInfo&) const = default;
};

// The platform's enumeration of the monitors, as they are now; the program holds the one its
// main chose and hands it to what needs the list.
using TMonitorSource = std::function<std::vector<TMonitorInfo>()>;
// The list pSource gives, empty where there is none.
inline std::vector<TMonitorInfo> ListMonitors(const TMonitorSource& pSource) {
    return pSource ? pSource() : std::vector<TMonitorInfo>{};
}

// The size a monitor reports from its EDID block (128 bytes or more): the first detailed timing's
// millimetres, else the base block's centimetres; nothing for a block that is not one (header or
// checksum wrong) or that gives no size.
std::optional<std::pair<int, int>> EdidSizeMM(std::span<const uint8_t> pEdid);

// The rectangle around every monitor of the list; a 1920x1200 desktop at 0,0 for an empty one.
TRect DesktopBounds(const std::vector<TMonitorInfo>& pMonitors);

// The first primary monitor of the list, if there is one.
const TMonitorInfo* PrimaryMonitor(const std::vector<TMonitorInfo>& pMonitors);

} // namespace vx
