// Button output: what a controller button does on the desktop, and who holds what. Every press
// is held by its client and controller, the way it was made; an output goes up when the last of
// its holders lets go. Callers hold VarsLock.
#pragma once

#include <cstdint>
#include <optional>

#include "VexlaronVariables.h"

namespace vx {

// What gun pGun's button n produces now: its joystick's button, or its key map's key or mouse
// button; nothing for a gun whose buttons reach no device.
TOutput ButtonOutputOf(int pGun, int n);

// Press and release handling: the menu button, the circle, and for the gun's own controller the
// gun's output. pBy.Gun's row of ButtonState shows the press.
void GunButtonDown(const TMsgContext& pBy, int n);
void GunButtonUp(const TMsgContext& pBy, int n);
// The output of pBy's press of button n goes up now, while the press itself stays held with no
// output: its own release later lets go of nothing.
void ReleaseOutputNow(const TMsgContext& pBy, int n);

// An output pressed and let go on behalf of pBy (a mouse button moves pBy.Gun's pointer to its
// aim first, held or not), injected only when no one else holds it already or still.
void PressOutput(const TMsgContext& pBy, int n, THeldButton::TPath pPath, const TOutput& pOutput);
void ReleaseOutput(const TMsgContext& pBy, const TOutput& pOutput);

// The press pBy holds on button n, taken out of the record; nothing when it holds none.
std::optional<THeldButton> LetGo(const TMsgContext& pBy, int n);
const THeldButton* HeldBy(const TMsgContext& pBy, int n);

// Key map codes: 1 to 3 are mouse buttons at the aim point, above 3 virtual-key codes.
TOutput KeyCodeOutput(int pGun, uint8_t k);
void SendKeyScan(bool up, uint32_t vk, int pGun = kCursorGun);

} // namespace vx
