// Pointer output: a gun's aim point in desktop pixels becomes an absolute or relative mouse move,
// a cursor placement, or the axes of the gun's virtual joystick. Callers hold VarsLock.
#pragma once

#include "VexlaronVariables.h"

namespace vx {

// Ties to even, as every rounding of the aim mapping does.
long long RoundEven(double pValue);

// Where a gun's aim goes: the desktop's cursor (the mouse modes), an absolute pointer device of
// its own, its joystick's axes where the desktop has a single pointer, or nowhere.
enum class TAimDevice { Cursor, Pointer, JoystickAxes, Nothing };
TAimDevice AimDeviceOf(int pGun);

// pBy.Gun's pointer to x, y.
void MovePointer(const TMsgContext& pBy, int x, int y);
void MouseButtonDown(const TMsgContext& pBy, int x, int y, int b);
void MouseButtonUp(const TMsgContext& pBy, int x, int y, int b);
// Mouse button b (1..3; anything else injects nothing) of pGun's pointer, without a move.
void InjectMouseButton(int pGun, int b, bool pDown);
// The axes of pBy.Gun's joystick, for the gun's own controller only.
void SetJoyAxes(const TMsgContext& pBy, int x, int y);
// The cursor's gun: relative motion restarts at the monitor's centre, or at its aim.
void RecentreRelative();
void WarpToAim();
// Relative motion starts again at the next aim: the pointer is placed there and moves from it.
void RestartRelativeMotion();

} // namespace vx
