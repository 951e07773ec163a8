// Button output: what a controller button does on the desktop. Callers hold VarsLock.
#pragma once

#include <cstdint>

namespace vx {

void GunButtonDown(int gun, int n);
void GunButtonUp(int gun, int n);
void PressMappedKey(uint8_t k);
void ReleaseMappedKey(uint8_t k);
void SendKeyScan(bool up, uint32_t vk);

} // namespace vx
