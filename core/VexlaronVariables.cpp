/*
 * Builds the shared control state, supplies its lock and turns a client and controller into the
 * gun they drive.
 */
#include "VexlaronVariables.h"

#include "Settings.h"

namespace vx {

TVexlaronVariables InitialVariables() {
    TVexlaronVariables v;
    // Assigns the configuration base alone; run-time fields keep their member defaults.
    static_cast<TConfiguration&>(v) = DefaultSettings().Config;
    return v;
}

TVexlaronVariables Vars = InitialVariables();

std::mutex& VarsLock() {
    // Not recursive: a thread already holding it must not lock again.
    static std::mutex lock;
    return lock;
}

TMsgContext ContextOf(TClientId pClient, int pController) {
    if (Vars.Players == TPlayers::Headsets) {
        int gun = 0;
        // A gun a profile took away drives nothing until the player's next gun.
        for (int g = 1; g <= Vars.Guns && pClient != kNoClient; ++g)
            if (Vars.GunPlayer[g] == pClient) gun = g;
        const bool own = gun != 0 && pController == 1;
        return {pClient, pController, own ? gun : 0, own};
    }
    // With Guns = 2, controller 3 or -1 gets gun 1 with Owner false.
    const bool own = pController >= 1 && pController <= Vars.Guns;
    return {pClient, pController, own ? pController : kCursorGun, own};
}

} // namespace vx
