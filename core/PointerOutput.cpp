#include "PointerOutput.h"

#include <cmath>
#include <cstdint>

#include "DesktopInput.h"
#include "VexlaronVariables.h"
#include "vJoyIF.h"

namespace vx {

namespace {

// pGun 1's records go to the desktop pointer; gun 2's to its own device where it has one.
void InjectMouse(int pGun, int32_t dx, int32_t dy, uint32_t pFlags) {
    TMouseInput m;
    m.dx = dx;
    m.dy = dy;
    m.dwFlags = pFlags;
    m.dwExtraInfo = GetMessageExtraInfo();
    SendGunInput(pGun, TInput::Mouse(m));
}

// The 4:3 correction squeezes the horizontal aim into the centred 4:3 part of the monitor.
int Aspect43X(int x) {
    const long long w43 = RoundEven(Vars.MonitorHeight * 1.33333333);
    int r = x - Vars.MonitorLeft;
    if (r == 0) r = 1;
    const int half = Vars.MonitorWidth / 2;
    return static_cast<int>(
               RoundEven(static_cast<double>(Vars.MonitorWidth) / static_cast<double>(w43) * (r - half))) +
           half + Vars.MonitorLeft;
}

// Key code 0 reaches here through the key map but names no button: nothing is injected for it.
uint32_t ButtonFlag(int b, bool pDown) {
    switch (b) {
    case 1:
        return pDown ? MouseFlag::LeftDown : MouseFlag::LeftUp;
    case 2:
        return pDown ? MouseFlag::RightDown : MouseFlag::RightUp;
    case 3:
        return pDown ? MouseFlag::MiddleDown : MouseFlag::MiddleUp;
    default:
        return 0;
    }
}

void MouseButton(int x, int y, int b, bool pDown) {
    MovePointer(x, y);
    if (const uint32_t flag = ButtonFlag(b, pDown)) InjectMouse(1, 0, 0, flag);
}

void AbsoluteMove(int pGun, int x, int y) {
    if (Vars.Aspect43) x = Aspect43X(x);
    const auto dx = static_cast<int32_t>(RoundEven(x * Vars.AbsScaleX));
    const auto dy = static_cast<int32_t>(RoundEven(y * Vars.AbsScaleY));
    InjectMouse(pGun, dx, dy, MouseFlag::Move | MouseFlag::Absolute);
}

void Gun2MouseButton(int b, bool pDown) {
    MoveGun2Pointer(Vars.Gun2.AimX, Vars.Gun2.AimY);
    if (const uint32_t flag = ButtonFlag(b, pDown)) InjectMouse(2, 0, 0, flag);
}

} // namespace

long long RoundEven(double pValue) {
    return std::llrint(pValue);
}

void MovePointer(int x, int y) {
    if (!Vars.OverlayShowing) {
        if (Vars.OnlyMouseX)
            y = 10;
        else if (Vars.OnlyMouseY)
            x = 10;
    }
    switch (Vars.MouseMode) {
    case 3:
        if (Vars.OverlayShowing)
            SetCursorPos(x, y);
        else
            SetJoyAxes(Vars.GunId, x, y);
        break;
    case 1:
        AbsoluteMove(1, x, y);
        break;
    case 2:
        InjectMouse(1, x - Vars.LastX, y - Vars.LastY, MouseFlag::Move);
        Vars.LastX = x;
        Vars.LastY = y;
        break;
    default:
        break;
    }
}

void MouseButtonDown(int x, int y, int b) {
    MouseButton(x, y, b, true);
}
void MouseButtonUp(int x, int y, int b) {
    MouseButton(x, y, b, false);
}

// Gun 2 has no relative mode: its pointer device, where the desktop gives it one, is absolute.
// Where there is a single pointer (Windows), gun 2's aim goes to its joystick's axes, which
// emulators can take as a light gun; so does the joystick axis mode with the overlay hidden.
void MoveGun2Pointer(int x, int y) {
    if (!HasGunPointer(2) || (Vars.MouseMode == 3 && !Vars.OverlayShowing))
        SetJoyAxes(2, x, y);
    else
        AbsoluteMove(2, x, y);
}

void Gun2MouseButtonDown(int b) {
    Gun2MouseButton(b, true);
}
void Gun2MouseButtonUp(int b) {
    Gun2MouseButton(b, false);
}

// The axes span the monitor's own area, so its desktop offset comes off first.
void SetJoyAxes(int gun, int x, int y) {
    const bool gun2 = gun == 2 && GunOf(gun) == 2;
    if (gun2 ? !Vars.Joy2Present : gun != 1 || !Vars.Joy1Present) return;
    const double ax = static_cast<double>(x - Vars.MonitorLeft) / Vars.MonitorWidth * 32767.0;
    const double ay = static_cast<double>(y - Vars.MonitorTop) / Vars.MonitorHeight * 32767.0;
    const auto id = static_cast<uint32_t>(gun2 ? Vars.VJOY2_ID : Vars.VJOY1_ID);
    SetAxis(static_cast<int32_t>(RoundEven(ax)), id, HID_USAGE_X);
    SetAxis(static_cast<int32_t>(RoundEven(ay)), id, HID_USAGE_Y);
}

// The centre is the monitor's own, in desktop coordinates, so relative motion restarts on the
// chosen monitor rather than on the primary one.
void RecentreRelative() {
    const int cx = Vars.MonitorLeft + Vars.MonitorWidth / 2;
    const int cy = Vars.MonitorTop + Vars.MonitorHeight / 2;
    SetCursorPos(cx, cy);
    TPoint p;
    GetCursorPos(&p);
    InjectMouse(1, cx - p.x, cy - p.y, MouseFlag::Move);
    Vars.LastX = cx;
    Vars.LastY = cy;
}

void WarpToAim() {
    Vars.LastX = Vars.AimX;
    Vars.LastY = Vars.AimY;
    SetCursorPos(Vars.AimX, Vars.AimY);
}

} // namespace vx
