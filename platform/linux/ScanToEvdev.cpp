#include "ScanToEvdev.h"

#include <linux/input-event-codes.h>

namespace vx {

uint16_t EvdevKeyOfScan(uint16_t pScan) {
    if (pScan >= 1 && pScan <= 0x53) return pScan; // Escape .. keypad '.'
    switch (pScan) {
    case 0x56:
        return KEY_102ND;
    case 0x57:
        return KEY_F11;
    case 0x58:
        return KEY_F12;
    case 0x64:
        return KEY_F13;
    case 0x65:
        return KEY_F14;
    case 0x66:
        return KEY_F15;
    case 0x67:
        return KEY_F16;
    case 0x68:
        return KEY_F17;
    case 0x69:
        return KEY_F18;
    case 0x6A:
        return KEY_F19;
    case 0x6B:
        return KEY_F20;
    case 0x6C:
        return KEY_F21;
    case 0x6D:
        return KEY_F22;
    case 0x6E:
        return KEY_F23;
    case 0x76:
        return KEY_F24;
    default:
        return 0;
    }
}

} // namespace vx
