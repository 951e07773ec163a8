// Players = headsets: each client that completes its handshake is a player and takes the lowest
// free gun; one that finds none waits, and takes the lowest gun freed, the one waiting longest
// first. Callers hold VarsLock.
#pragma once

#include <string>

#include "VexlaronVariables.h"

namespace vx {

// Returns the gun pClient now has, 0 when every gun is taken (it is answered but drives nothing).
// Says in the debug log which gun the player at pAddress got.
int PlayerArrived(TClientId pClient, const std::string& pAddress);
// After its presses were released: its gun goes to the player waiting longest, or is free.
void PlayerLeft(TClientId pClient);
// A headset back on a new link (pTo, at pAddress) while its old one (pFrom) is dead: the old
// link's presses were released, and its gun is pTo's at once. Returns that gun, 0 for none.
int PlayerCameBack(TClientId pFrom, TClientId pTo, const std::string& pAddress);
// Whether pClient has a gun or holds a pressed button: a client that does keeps its place.
bool HoldsAnything(TClientId pClient);

// A reply for the client a message came from: to that client alone when each headset is a
// player of its own, to every client otherwise (one headset, or several watching one game).
void Reply(const TMsgContext& pBy, const std::string& pText);

} // namespace vx
