/*
 * Ties clients to guns through GunPlayer and PlayerAddress, which PlayerArrived fills and
 * PlayerLeft clears together. ContextOf reads the same table to find the gun a message drives.
 * Replies follow the Players setting too.
 */
#include "Players.h"

#include <algorithm>

#include "ShellRequests.h"

namespace vx {

int PlayerArrived(TClientId pClient, const std::string& pAddress) {
    // Without headsets no gun is handed out, and 0 comes back with no log line.
    if (Vars.Players != TPlayers::Headsets) return 0;
    for (int gun = 1; gun <= Vars.Guns; ++gun)
        if (Vars.GunPlayer[gun] == kNoClient) {
            Vars.GunPlayer[gun] = pClient;
            Vars.PlayerAddress[gun] = pAddress;
            AddLogLine("Player " + pAddress + " has gun " + std::to_string(gun));
            return gun;
        }
    AddLogLine("Player " + pAddress + " has no gun: all " + std::to_string(Vars.Guns) +
               " are taken (Guns), so it is answered but drives nothing");
    return 0;
}

bool HoldsAnything(TClientId pClient) {
    for (int g = 1; g <= kMaxGuns; ++g)
        if (Vars.GunPlayer[g] == pClient) return true;
    // A press counts even for a client without an entry in GunPlayer.
    return std::any_of(Vars.Held.begin(), Vars.Held.end(),
                       [&](const THeldButton& h) { return h.By.Client == pClient; }) ||
           std::any_of(Vars.OutsidePresses.begin(), Vars.OutsidePresses.end(),
                       [&](const TOutsidePress& p) { return p.By.Client == pClient; });
}

void PlayerLeft(TClientId pClient) {
    // Runs to kMaxGuns, since a gun above a lowered Guns may still carry this client.
    for (int gun = 1; gun <= kMaxGuns; ++gun)
        if (Vars.GunPlayer[gun] == pClient && pClient != kNoClient) {
            Vars.GunPlayer[gun] = kNoClient;
            Vars.PlayerAddress[gun].clear();
        }
}

void Reply(const TMsgContext& pBy, const std::string& pText) {
    // A message without a client id has no single addressee, so its reply goes to every client.
    if (Vars.Players == TPlayers::Headsets && pBy.Client != kNoClient)
        WriteWebSockMsgTo(pBy.Client, pText);
    else
        WriteWebSockMsg(pText);
}

} // namespace vx
