// Handling of one client message: parse, act on the control state, pointer and buttons, reply,
// then see whether a held menu button should bring the overlay up.
#pragma once

#include <string_view>

namespace vx {

constexpr uint32_t kMenuHoldMs = 2500;

// Takes VarsLock for the whole message, so messages from different connections never overlap.
void ProcessGunMsg(std::string_view pText);

// The body of ProcessGunMsg, for callers that already hold VarsLock.
void ProcessGunMsgLocked(std::string_view pText);

// Releases every button index still held, the way controller 1's release message would (the
// on-screen mouse path while the overlay shows), without counting a message. For a client that
// left mid-press. Caller holds VarsLock.
void ReleaseHeldButtons();

} // namespace vx
