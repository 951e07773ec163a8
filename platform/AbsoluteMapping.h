// How the 0..65535 units of an absolute mouse record spread over the desktop: over the primary
// monitor, as Windows does without its virtual-desktop flag, or over every monitor with it.
#pragma once

#include <cstdint>
#include <vector>

#include "Monitors.h"

namespace vx {

inline int32_t AbsoluteUnitsToPixel(int32_t pUnits, int32_t pPrimarySize) {
    return static_cast<int32_t>((static_cast<int64_t>(pUnits) * pPrimarySize) >> 16);
}

// What the units of absolute records span, and the flag that goes with it.
struct TAbsoluteArea {
    TRect Area;
    uint32_t Flags = 0; // MouseFlag::VirtualDesk where the area is the whole desktop
    bool operator==(const TAbsoluteArea&) const = default;
};

// The primary monitor as the screen metrics give its size, where it is all the desktop there is;
// the rectangle around every monitor, with the virtual-desktop flag, where the monitors reach
// beyond it. Without the flag a point on another monitor would be clamped to the primary one.
inline TAbsoluteArea AbsoluteAreaOf(const std::vector<TMonitorInfo>& pMonitors, int32_t pScreenWidth,
                                    int32_t pScreenHeight) {
    const TRect primary{0, 0, pScreenWidth, pScreenHeight};
    if (pMonitors.empty()) return {primary};
    const TRect desktop = DesktopBounds(pMonitors);
    if (desktop == primary) return {primary};
    return {desktop, MouseFlag::VirtualDesk};
}

} // namespace vx
