/*
 * Picks the Linux key for a scan code in two separate ways, chosen by the extended flag: extended
 * codes go through a switch of their own, plain ones mostly pass through unchanged. The split
 * matters because one scan code can stand for two keys.
 */
#include "ScanToEvdev.h"

#include <linux/input-event-codes.h>

namespace vx {

namespace {

// There is no fallback to the plain meaning: an extended code not listed gives 0, so the key is
// not sent as a different one.
uint16_t ExtendedKey(uint16_t pScan) {
    switch (pScan) {
    case 0x1C:
        return KEY_KPENTER;
    case 0x1D:
        return KEY_RIGHTCTRL;
    case 0x35:
        return KEY_KPSLASH;
    case 0x37:
        return KEY_SYSRQ; // Print Screen
    case 0x38:
        return KEY_RIGHTALT;
    case 0x45:
        return KEY_NUMLOCK; // Windows reports Num Lock as extended
    case 0x47:
        return KEY_HOME;
    case 0x48:
        return KEY_UP;
    case 0x49:
        return KEY_PAGEUP;
    case 0x4B:
        return KEY_LEFT;
    case 0x4D:
        return KEY_RIGHT;
    case 0x4F:
        return KEY_END;
    case 0x50:
        return KEY_DOWN;
    case 0x51:
        return KEY_PAGEDOWN;
    case 0x52:
        return KEY_INSERT;
    case 0x53:
        return KEY_DELETE;
    case 0x5B:
        return KEY_LEFTMETA;
    case 0x5C:
        return KEY_RIGHTMETA;
    case 0x5D:
        return KEY_COMPOSE; // the menu key
    default:
        return 0;
    }
}

} // namespace

// Example: 0x4B gives 75, which is KEY_KP4, when plain, but KEY_LEFT when extended.
uint16_t EvdevKeyOfScan(uint16_t pScan, bool pExtended) {
    if (pExtended) return ExtendedKey(pScan);
    // Zero is kept out of the range, since 0 is the "no key" result.
    if (pScan >= 1 && pScan <= 0x53) return pScan; // Escape .. keypad '.'
    switch (pScan) {
    case 0x56:
        return KEY_102ND;
    case 0x57:
        return KEY_F11;
    case 0x58:
        return KEY_F12;
    // From here the numbers part: 0x64 is 100, which as a Linux code is KEY_RIGHTALT, so F13 and
    // up must be translated.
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
