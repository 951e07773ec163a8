// Button output's words: what a key map's code produces. The output itself, and who holds what,
// is the core's (VexlaronCore.h, ButtonOutput.cpp).
#pragma once

#include <cstdint>

#include "VexlaronVariables.h"

namespace vx {

// Key map codes: 1 to 3 are mouse buttons at pGun's aim point, above 3 virtual-key codes.
TOutput KeyCodeOutput(int pGun, uint8_t k);

} // namespace vx
