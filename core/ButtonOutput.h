// Button output: what a controller button does on the desktop. Callers hold VarsLock.
#pragma once

#include <cstdint>

namespace vx {

// gun: the controller number. Controller 1 drives gun 1, and controller 2 gun 2 while Guns = 2;
// the buttons of any other controller only change the state the overlay shows.
void GunButtonDown(int gun, int n);
void GunButtonUp(int gun, int n);
// Gun 1's key map codes: 1 to 3 are mouse buttons at the aim point, above 3 virtual-key codes.
void PressMappedKey(uint8_t k);
void ReleaseMappedKey(uint8_t k);
void SendKeyScan(bool up, uint32_t vk, int pGun = 1);

} // namespace vx
