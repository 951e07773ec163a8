// Handling of one client message: parse, act on the control state, pointer and buttons, reply,
// then see whether a held menu button should bring the overlay up.
#pragma once

#include <cstdint>
#include <string_view>

#include "VexlaronVariables.h"

namespace vx {

constexpr uint32_t kMenuHoldMs = 2500;

// Takes VarsLock for the whole message, so messages from different connections never overlap.
// pClient is the connection the text came from: its presses are held in its name.
void ProcessGunMsg(std::string_view pText, TClientId pClient = kNoClient);

// The body of ProcessGunMsg, for callers that already hold VarsLock.
void ProcessGunMsgLocked(std::string_view pText, TClientId pClient = kNoClient);

// Releases what pClient still holds, each press the way it was made (an on-screen mouse click as
// a mouse release, a button through its controller's release), without counting a message. For a
// client that left mid-press. Caller holds VarsLock.
void ReleaseHeldButtons(TClientId pClient);
// The same for every client: at shutdown, and before the settings change under their presses.
void ReleaseAllHeldButtons();

} // namespace vx
