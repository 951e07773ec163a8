// Pointer output's words: the rounding every aim mapping uses, and where a gun's aim goes. The
// output itself is the core's (VexlaronCore.h, PointerOutput.cpp).
#pragma once

namespace vx {

// Ties to even, as every rounding of the aim mapping does.
long long RoundEven(double pValue);

// Where a gun's aim goes: the desktop's cursor (the mouse modes), an absolute pointer device of
// its own, its joystick's axes where the desktop has a single pointer, or nowhere.
enum class TAimDevice { Cursor, Pointer, JoystickAxes, Nothing };

} // namespace vx
