// Handling of one client message: parse, act on the control state, pointer and buttons, reply,
// then see whether a held menu button should bring the overlay up.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "VexlaronVariables.h"

namespace vx {

constexpr uint32_t kMenuHoldMs = 2500;

// What one client holds pressed and how it pressed it, so that when it leaves each of its presses
// is undone the way it was made. Touched only under VarsLock.
struct THeldButtons {
    struct TPress {
        enum TPath : uint8_t { NotHeld, MouseClick, GunButton } Path = NotHeld;
        int Gun = 0; // the controller number
    };
    using TPresses = std::array<TPress, kButtonCount + 1>; // [1..19]
    // One client may hold the same index on both guns: a headset sends both hands.
    std::array<TPresses, 2> Guns{};
    TPresses& Of(int pController) { return Guns[static_cast<size_t>(GunOf(pController) - 1)]; }
};

// Takes VarsLock for the whole message, so messages from different connections never overlap.
void ProcessGunMsg(std::string_view pText);
void ProcessGunMsg(std::string_view pText, THeldButtons& pHeld);

// The body of ProcessGunMsg, for callers that already hold VarsLock; pHeld records the presses
// and releases of the client the message came from.
void ProcessGunMsgLocked(std::string_view pText, THeldButtons& pHeld);
void ProcessGunMsgLocked(std::string_view pText);

// Releases what pHeld says its client still holds, each press the way it was made (an on-screen
// mouse click as a mouse release, a button through that controller's release), without counting
// a message, and forgets them. For a client that left mid-press. Caller holds VarsLock.
void ReleaseHeldButtons(THeldButtons& pHeld);

} // namespace vx
