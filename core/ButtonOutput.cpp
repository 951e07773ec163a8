#include "ButtonOutput.h"

#include "DesktopInput.h"
#include "PointerOutput.h"
#include "ShellRequests.h"
#include "VexlaronVariables.h"
#include "vJoyIF.h"

namespace vx {

namespace {

constexpr int32_t kPressed = -1; // a 32-bit boolean with every bit set
constexpr int32_t kReleased = 0;

bool IsMenuButton(int n) {
    return n == Vars.MenuButtonNum || n == Vars.MenuButtonNum + 10;
}

// Gun 2's buttons: its joystick, or its own key map, whose codes 1 to 3 are mouse buttons at
// gun 2's aim point.
void Gun2Button(int n, bool pDown) {
    if (Vars.UseVJoyButtons && Vars.Joy2Present) {
        SetBtn(pDown ? kPressed : kReleased, static_cast<uint32_t>(Vars.VJOY2_ID), static_cast<uint8_t>(n));
        return;
    }
    if (!Vars.UseKeyboardKeys2) return;
    const uint8_t k = Vars.KeyMap2[n];
    if (k > 3)
        SendKeyScan(!pDown, k, 2);
    else if (pDown)
        Gun2MouseButtonDown(k);
    else
        Gun2MouseButtonUp(k);
}

} // namespace

void GunButtonDown(int gun, int n) {
    if (IsMenuButton(n)) {
        if (Vars.OverlayShowing) {
            RequestHideOverlay();
            Vars.MenuPending = false;
        } else {
            Vars.MenuPressTick = GetTickCount();
            Vars.MenuPending = true;
        }
    }
    ButtonStateOf(gun)[n] = true;
    if (GunOf(gun) == 2) return Gun2Button(n, true);
    if (gun != 1) return;
    // Joystick buttons go to the device opened for controller 1, numbered by the index itself.
    if (Vars.Joy1Present)
        SetBtn(kPressed, static_cast<uint32_t>(Vars.VJOY1_ID), static_cast<uint8_t>(n));
    else if (Vars.UseKeyboardKeys)
        PressMappedKey(Vars.KeyMap[n]);
}

void GunButtonUp(int gun, int n) {
    Vars.MenuPending = false;
    ButtonStateOf(gun)[n] = false;
    if (GunOf(gun) == 2) return Gun2Button(n, false);
    if (gun != 1) return;
    if (Vars.Joy1Present)
        SetBtn(kReleased, static_cast<uint32_t>(Vars.VJOY1_ID), static_cast<uint8_t>(n));
    else if (Vars.UseKeyboardKeys)
        ReleaseMappedKey(Vars.KeyMap[n]);
}

void PressMappedKey(uint8_t k) {
    if (k > 3)
        SendKeyScan(false, k);
    else
        MouseButtonDown(Vars.AimX, Vars.AimY, k);
}

void ReleaseMappedKey(uint8_t k) {
    if (k > 3)
        SendKeyScan(true, k);
    else
        MouseButtonUp(Vars.AimX, Vars.AimY, k);
}

// The keys whose scan code a real keyboard sends behind 0xE0: without the flag the cursor block
// arrives as the keypad, and the right-hand Ctrl and Alt as the left-hand ones.
bool IsExtendedKey(uint32_t vk) {
    switch (vk) {
    case 0x21: // Page Up
    case 0x22: // Page Down
    case 0x23: // End
    case 0x24: // Home
    case 0x25: // Left
    case 0x26: // Up
    case 0x27: // Right
    case 0x28: // Down
    case 0x2C: // Print Screen
    case 0x2D: // Insert
    case 0x2E: // Delete
    case 0x5B: // left Windows key
    case 0x5C: // right Windows key
    case 0x5D: // menu key
    case 0x6F: // keypad Divide
    case 0x90: // Num Lock
    case 0xA3: // right Ctrl
    case 0xA5: // right Alt
        return true;
    default:
        return false;
    }
}

// Keys go out by scan code so that games reading the hardware code see them.
void SendKeyScan(bool up, uint32_t vk, int pGun) {
    TKeybdInput k;
    // Windows maps Print Screen to SysRq's 0x54; what it reports for the key itself, and what
    // games bind, is 0x37 behind 0xE0.
    k.wScan = static_cast<uint16_t>(vk == 0x2C ? 0x37 : MapVirtualKeyW(vk, 0));
    k.dwFlags =
        KeyFlag::ScanCode | (up ? KeyFlag::KeyUp : 0) | (IsExtendedKey(vk) ? KeyFlag::ExtendedKey : 0);
    SendGunInput(pGun, TInput::Keyboard(k));
}

} // namespace vx
