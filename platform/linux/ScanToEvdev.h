// Set-1 scan codes, as the virtual-key table gives them, to Linux input key codes. The plain keys
// share their numbers; the extra function keys do not.
#pragma once

#include <cstdint>

namespace vx {

// 0 when the scan code names no key.
uint16_t EvdevKeyOfScan(uint16_t pScan);

} // namespace vx
