// Virtual-key codes to keyboard scan codes (set 1) for the US layout, as MapVirtualKeyW(vk, 0)
// reports them on Windows: without the extended prefix, so the cursor block shares its codes
// with the keypad and the right-hand modifiers with the left-hand ones.
#pragma once

#include <cstdint>
#include <span>

namespace vx {

struct TVirtualKeyScan {
    uint8_t Vk;
    uint8_t Scan;
};

// 0 when the layout has no scan code for the key.
uint16_t ScanCodeOfVirtualKey(uint32_t pVk);

// MapVirtualKeyW(pCode, pMapType) as the US layout answers it: only translation type 0
// (virtual key to scan code) is known; anything else is 0.
uint32_t MapVirtualKeyUs(uint32_t pCode, uint32_t pMapType);

// Every entry of the table, for backends that must declare the keys they can send.
std::span<const TVirtualKeyScan> VirtualKeyScanTable();

} // namespace vx
