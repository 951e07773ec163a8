#include "VexlaronVariables.h"

#include "Settings.h"

namespace vx {

TVexlaronVariables InitialVariables() {
    TVexlaronVariables v;
    static_cast<TConfiguration&>(v) = DefaultSettings().Config;
    return v;
}

TVexlaronVariables Vars = InitialVariables();

std::mutex& VarsLock() {
    static std::mutex lock;
    return lock;
}

TMsgContext ContextOf(TClientId pClient, int pController) {
    const bool own = pController >= 1 && pController <= Vars.Guns;
    return {pClient, pController, own ? pController : kCursorGun, own};
}

} // namespace vx
