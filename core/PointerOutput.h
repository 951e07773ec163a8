// Pointer output: an aim point in desktop pixels becomes an absolute or relative mouse move, a
// cursor placement, or the axes of a virtual joystick. Callers hold VarsLock.
#pragma once

namespace vx {

// Ties to even, as every rounding of the aim mapping does.
long long RoundEven(double pValue);

void MovePointer(int x, int y);
void MouseButtonDown(int x, int y, int b);
void MouseButtonUp(int x, int y, int b);
void SetJoyAxes(int gun, int x, int y);

// Gun 2 (Guns = 2): its aim on its own pointer device or joystick, and mouse buttons at its aim.
void MoveGun2Pointer(int x, int y);
void Gun2MouseButtonDown(int b);
void Gun2MouseButtonUp(int b);
void RecentreRelative();
void WarpToAim();

} // namespace vx
