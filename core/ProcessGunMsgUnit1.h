// Handling of one client message (the core's ProcessGunMsg): parse, act on the control state,
// pointer and buttons, reply, then see whether a held menu button should bring the overlay up.
#pragma once

#include <cstdint>

namespace vx {

// A menu button held this long brings the overlay up.
constexpr uint32_t kMenuHoldMs = 2500;

} // namespace vx
