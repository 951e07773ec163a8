#include "Players.h"

#include <algorithm>

#include "ShellRequests.h"

namespace vx {

namespace {

void Give(int pGun, TClientId pClient, const std::string& pAddress) {
    Vars.GunPlayer[pGun] = pClient;
    Vars.PlayerAddress[pGun] = pAddress;
    RequestOverlayUpdate();
    AddLogLine("Player " + pAddress + " has gun " + std::to_string(pGun));
}

int GunOf(TClientId pClient) {
    for (int gun = 1; gun <= kMaxGuns; ++gun)
        if (Vars.GunPlayer[gun] == pClient && pClient != kNoClient) return gun;
    return 0;
}

} // namespace

int PlayerArrived(TClientId pClient, const std::string& pAddress) {
    if (Vars.Players != TPlayers::Headsets) return 0;
    if (const int gun = GunOf(pClient)) return gun;
    for (int gun = 1; gun <= Vars.Guns; ++gun)
        if (Vars.GunPlayer[gun] == kNoClient) {
            Give(gun, pClient, pAddress);
            return gun;
        }
    Vars.WaitingPlayers.push_back({pClient, pAddress});
    AddLogLine("Player " + pAddress + " has no gun: all " + std::to_string(Vars.Guns) +
               " are taken (Guns), so it is answered but drives nothing until one is free");
    return 0;
}

int PlayerCameBack(TClientId pFrom, TClientId pTo, const std::string& pAddress) {
    const int gun = GunOf(pFrom);
    if (!gun) return 0;
    std::erase_if(Vars.WaitingPlayers, [&](const TWaitingPlayer& w) { return w.Client == pTo; });
    Give(gun, pTo, pAddress);
    return gun;
}

bool HoldsAnything(TClientId pClient) {
    for (int g = 1; g <= kMaxGuns; ++g)
        if (Vars.GunPlayer[g] == pClient) return true;
    return std::any_of(Vars.Held.begin(), Vars.Held.end(),
                       [&](const THeldButton& h) { return h.By.Client == pClient; }) ||
           std::any_of(Vars.OutsidePresses.begin(), Vars.OutsidePresses.end(),
                       [&](const TOutsidePress& p) { return p.By.Client == pClient; });
}

void PlayerLeft(TClientId pClient) {
    std::erase_if(Vars.WaitingPlayers, [&](const TWaitingPlayer& w) { return w.Client == pClient; });
    for (int gun = 1; gun <= kMaxGuns; ++gun)
        if (Vars.GunPlayer[gun] == pClient && pClient != kNoClient) {
            Vars.GunPlayer[gun] = kNoClient;
            Vars.PlayerAddress[gun].clear();
            RequestOverlayUpdate();
            if (gun <= Vars.Guns && !Vars.WaitingPlayers.empty()) {
                const TWaitingPlayer next = Vars.WaitingPlayers.front();
                Vars.WaitingPlayers.erase(Vars.WaitingPlayers.begin());
                Give(gun, next.Client, next.Address);
            }
        }
}

void Reply(const TMsgContext& pBy, const std::string& pText) {
    if (Vars.Players == TPlayers::Headsets && pBy.Client != kNoClient)
        WriteWebSockMsgTo(pBy.Client, pText);
    else
        WriteWebSockMsg(pText);
}

} // namespace vx
