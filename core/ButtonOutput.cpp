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
    Vars.ButtonState[n] = true;
    if (gun != 1) return;
    // Joystick buttons always go to device 1, numbered by the button index itself.
    if (Vars.Joy1Present)
        SetBtn(kPressed, 1, static_cast<uint8_t>(n));
    else if (Vars.UseKeyboardKeys)
        PressMappedKey(Vars.KeyMap[n]);
}

void GunButtonUp(int gun, int n) {
    Vars.MenuPending = false;
    Vars.ButtonState[n] = false;
    if (gun != 1) return;
    if (Vars.Joy1Present)
        SetBtn(kReleased, 1, static_cast<uint8_t>(n));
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

// Keys go out by scan code so that games reading the hardware code see them. The extended flag
// is never set: cursor keys arrive as their keypad twins.
void SendKeyScan(bool up, uint32_t vk) {
    TKeybdInput k;
    k.wScan = static_cast<uint16_t>(MapVirtualKeyW(vk, 0));
    k.dwFlags = KeyFlag::ScanCode | (up ? KeyFlag::KeyUp : 0);
    const TInput input = TInput::Keyboard(k);
    SendInput(1, &input, sizeof(TInput));
}

} // namespace vx
