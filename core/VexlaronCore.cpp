#include "VexlaronCore.h"

namespace vx {

// Ties the core to its ports, held by reference, and passes gun input and cursor queries on to the
// desktop's input.
TVexlaronCore::TVexlaronCore(TDesktopInput& pInput, TvJoyFeeder& pJoysticks)
    : Vars(InitialVariables()), FInput(pInput), FJoysticks(pJoysticks) {}

uint32_t TVexlaronCore::SendGunInput(int pGun, const TInput& pInput) {
    return pGun == 1 ? FInput.SendInput(pInput) : FInput.SendGunInput(pGun, pInput);
}

uint32_t TVexlaronCore::MoveGunTo(int pGun, TPoint pAt, const TMouseInput& pRecord) {
    return FInput.MoveGunTo(pGun, pAt, pRecord);
}

bool TVexlaronCore::GetCursorPos(TPoint* pPoint) {
    // A null pPoint returns false without asking the port; otherwise the result is true whatever
    // position comes back.
    if (!pPoint) return false;
    *pPoint = FInput.GetCursorPos();
    return true;
}

} // namespace vx
