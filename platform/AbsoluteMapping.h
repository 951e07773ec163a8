// How Windows spreads the 0..65535 units of an absolute mouse record over the primary monitor,
// so that every backend lands on the same pixel.
#pragma once

#include <cstdint>

namespace vx {

inline int32_t AbsoluteUnitsToPixel(int32_t pUnits, int32_t pPrimarySize) {
    return static_cast<int32_t>((static_cast<int64_t>(pUnits) * pPrimarySize) >> 16);
}

} // namespace vx
