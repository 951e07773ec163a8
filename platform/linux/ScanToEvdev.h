// Set-1 scan codes, as the virtual-key table gives them, to Linux input key codes. The plain keys
// share their numbers; the extra function keys and the extended keys (0xE0 and a scan code: the
// cursor block, the right-hand modifiers, the Windows keys) do not.
#pragma once

#include <cstdint>

namespace vx {

// 0 when the scan code names no key.
uint16_t EvdevKeyOfScan(uint16_t pScan, bool pExtended = false);

} // namespace vx
