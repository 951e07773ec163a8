// Players = headsets: each client that completes its handshake is a player and takes the lowest
// free gun; the gun is free again when the player leaves. Callers hold VarsLock.
#pragma once

#include <string>

#include "VexlaronVariables.h"

namespace vx {

// Returns the gun pClient now has, 0 when every gun is taken (it is answered but drives nothing).
// Says in the debug log which gun the player at pAddress got.
int PlayerArrived(TClientId pClient, const std::string& pAddress);
// After its presses were released: its gun is free for the next player.
void PlayerLeft(TClientId pClient);
// Whether pClient has a gun or holds a pressed button: a client that does keeps its place.
bool HoldsAnything(TClientId pClient);

// A reply for the client a message came from: to that client alone when each headset is a
// player of its own, to every client otherwise (one headset, or several watching one game).
void Reply(const TMsgContext& pBy, const std::string& pText);

} // namespace vx
