// Players = headsets: each client that completes its handshake is a player with a gun of its
// own, or waits for one.
#include <algorithm>
#include <charconv>

#include "VexlaronCore.h"

namespace vx {

// With headsets the gun comes from the client, and only controller 1 drives it; any other
// controller, or a client without a gun, gets gun 0 and no ownership. Otherwise the controller
// digit is the gun: with Guns at 2, controller 3 falls back to kCursorGun but is not its owner, so
// its presses are recorded without an output.
TMsgContext TVexlaronCore::ContextOf(TClientId pClient, int pController) const {
    if (Vars.Players == TPlayers::Headsets) {
        int gun = 0;
        // A gun a profile took away drives nothing until the player's next gun.
        for (int g = 1; g <= Vars.Guns && pClient != kNoClient; ++g)
            if (Vars.GunPlayer[g] == pClient) gun = g;
        const bool own = gun != 0 && pController == 1;
        return {pClient, pController, own ? gun : 0, own};
    }
    const bool own = pController >= 1 && pController <= Vars.Guns;
    return {pClient, pController, own ? pController : kCursorGun, own};
}

void TVexlaronCore::Give(int pGun, TClientId pClient, const std::string& pAddress) {
    Vars.GunPlayer[pGun] = pClient;
    Vars.PlayerAddress[pGun] = pAddress;
    RequestOverlayUpdate();
    AddLogLine("Player " + pAddress + " has gun " + std::to_string(pGun));
}

// Searches up to kMaxGuns rather than Vars.Guns, so a player whose gun lies above a lowered Guns
// still counts as having it. Free guns hold kNoClient, which must therefore never match as a
// client.
int TVexlaronCore::GunOf(TClientId pClient) const {
    for (int gun = 1; gun <= kMaxGuns; ++gun)
        if (Vars.GunPlayer[gun] == pClient && pClient != kNoClient) return gun;
    return 0;
}

int TVexlaronCore::PlayerArrived(TClientId pClient, const std::string& pAddress) {
    if (Vars.Players != TPlayers::Headsets) return 0;
    // A client that already has a gun keeps it and is not queued a second time.
    if (const int gun = GunOf(pClient)) return gun;
    for (int gun = 1; gun <= Vars.Guns; ++gun)
        if (Vars.GunPlayer[gun] == kNoClient) {
            Give(gun, pClient, pAddress);
            return gun;
        }
    // Appended at the back; PlayerLeft serves from the front, which keeps the order of arrival.
    Vars.WaitingPlayers.push_back({pClient, pAddress});
    AddLogLine("Player " + pAddress + " has no gun: all " + std::to_string(Vars.Guns) +
               " are taken (Guns), so it is answered but drives nothing until one is free");
    return 0;
}

int TVexlaronCore::PlayerCameBack(TClientId pFrom, TClientId pTo, const std::string& pAddress) {
    const int gun = GunOf(pFrom);
    if (!gun) return 0;
    // The new link may have queued for a gun at its own handshake; left there, it would later be
    // given a second one.
    std::erase_if(Vars.WaitingPlayers, [&](const TWaitingPlayer& w) { return w.Client == pTo; });
    // The gun passes straight across without ever being free, so no waiting player can take it in
    // between.
    Give(gun, pTo, pAddress);
    return gun;
}

void TVexlaronCore::TakeOver(TClientId pFrom, TClientId pTo, const std::string& pAddress) {
    // Noted under the new link before the release below, while Vars.Held still lists the old
    // link's presses.
    for (const THeldButton& h : Vars.Held)
        if (h.By.Client == pFrom) Vars.ReleasedAtReturn.push_back({pTo, h.By.Controller, h.Index});
    ReleaseHeldButtons(pFrom);
    PlayerCameBack(pFrom, pTo, pAddress);
}

// "*<controller>U<button>;" or "...u...;": an on-screen release may let go of the button's
// off-screen press (a press beside the game area).
bool TVexlaronCore::ReleasesAPressOf(std::string_view pText, TClientId pClient) const {
    // Five characters is the shortest form with a digit in it, such as "*1U3;".
    if (pText.size() < 5 || pText.front() != '*' || pText.back() != ';' ||
        (pText[2] != 'U' && pText[2] != 'u') || pText[1] < '0' || pText[1] > '9')
        return false;
    int button = 0;
    const std::string_view digits = pText.substr(3, pText.size() - 4);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), button).ptr !=
        digits.data() + digits.size())
        return false;
    const int controller = pText[1] - '0';
    return std::any_of(Vars.Held.begin(), Vars.Held.end(), [&](const THeldButton& h) {
        // Index 10 above the button is its off-screen press: "*1U3;" matches a held 13 or 3,
        // "*1u3;" only 13.
        return h.By.Client == pClient && h.By.Controller == controller &&
               (h.Index == button + 10 || (pText[2] == 'U' && h.Index == button));
    });
}

bool TVexlaronCore::HoldsAnything(TClientId pClient) const {
    for (int g = 1; g <= kMaxGuns; ++g)
        if (Vars.GunPlayer[g] == pClient) return true;
    return HoldsAPress(pClient);
}

bool TVexlaronCore::HoldsAPress(TClientId pClient) const {
    return std::any_of(Vars.Held.begin(), Vars.Held.end(),
                       [&](const THeldButton& h) { return h.By.Client == pClient; }) ||
           std::any_of(Vars.OutsidePresses.begin(), Vars.OutsidePresses.end(),
                       [&](const TOutsidePress& p) { return p.By.Client == pClient; });
}

void TVexlaronCore::PlayerLeft(TClientId pClient) {
    // The leaver's own queue entry goes first, or the loop below could hand it the gun it is
    // giving up.
    std::erase_if(Vars.WaitingPlayers, [&](const TWaitingPlayer& w) { return w.Client == pClient; });
    std::erase_if(Vars.ReleasedAtReturn, [&](const TReleasedPress& r) { return r.Client == pClient; });
    for (int gun = 1; gun <= kMaxGuns; ++gun)
        if (Vars.GunPlayer[gun] == pClient && pClient != kNoClient) {
            Vars.GunPlayer[gun] = kNoClient;
            Vars.PlayerAddress[gun].clear();
            RequestOverlayUpdate();
            // A gun above Vars.Guns is freed but not handed on, since it would drive nothing.
            if (gun <= Vars.Guns && !Vars.WaitingPlayers.empty()) {
                // Copied, because the erase destroys the queue's front element before Give uses
                // it.
                const TWaitingPlayer next = Vars.WaitingPlayers.front();
                Vars.WaitingPlayers.erase(Vars.WaitingPlayers.begin());
                Give(gun, next.Client, next.Address);
            }
        }
}

void TVexlaronCore::Reply(const TMsgContext& pBy, const std::string& pText) {
    if (Vars.Players == TPlayers::Headsets && pBy.Client != kNoClient)
        WriteWebSockMsgTo(pBy.Client, pText);
    else
        WriteWebSockMsg(pText);
}

} // namespace vx
