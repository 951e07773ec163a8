#include "PointerOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "VexlaronCore.h"

namespace vx {

// The records of the cursor's gun go to the desktop pointer; another gun's to its own device
// where it has one.
void TVexlaronCore::InjectMouse(int pGun, int32_t dx, int32_t dy, uint32_t pFlags) {
    TMouseInput m;
    m.dx = dx;
    m.dy = dy;
    m.dwFlags = pFlags;
    m.dwExtraInfo = GetMessageExtraInfo();
    SendGunInput(pGun, TInput::Mouse(m));
}

// The 4:3 correction squeezes the horizontal aim into the centred 4:3 part of the gun's monitor.
int TVexlaronCore::Aspect43X(int pGun, int x) const {
    const TRect monitor = MonitorOf(pGun);
    const long long w43 = RoundEven(monitor.Height() * 1.33333333);
    int r = x - monitor.Left;
    if (r == 0) r = 1;
    const int half = monitor.Width() / 2;
    return static_cast<int>(
               RoundEven(static_cast<double>(monitor.Width()) / static_cast<double>(w43) * (r - half))) +
           half + monitor.Left;
}

namespace {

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

} // namespace

// A monitor beside the gun's starts at the pixel past its edge: where there are more, a point
// past the edge (the aim at 9999, the 4:3 correction's) stops at the edge. Alone, the system
// stops it there itself.
void TVexlaronCore::KeepOnTheMonitor(int pGun, int& x, int& y) const {
    if (!Vars.VirtualDesk.On) return;
    const TRect monitor = MonitorOf(pGun);
    x = std::clamp(x, monitor.Left, monitor.Right - 1);
    y = std::clamp(y, monitor.Top, monitor.Bottom - 1);
}

// A game area already says where the picture is; the correction acts without one only.
void TVexlaronCore::AbsoluteMove(int pGun, int x, int y) {
    if (Vars.Aspect43 && Vars.GameArea.Full) x = Aspect43X(pGun, x);
    KeepOnTheMonitor(pGun, x, y);
    const auto& desk = Vars.VirtualDesk;
    TMouseInput m;
    m.dwFlags = MouseFlag::Move | MouseFlag::Absolute;
    if (desk.On) {
        m.dx = static_cast<int32_t>(RoundEven((x - desk.Left) * desk.ScaleX));
        m.dy = static_cast<int32_t>(RoundEven((y - desk.Top) * desk.ScaleY));
        m.dwFlags |= MouseFlag::VirtualDesk;
    } else {
        m.dx = static_cast<int32_t>(RoundEven(x * Vars.AbsScaleX));
        m.dy = static_cast<int32_t>(RoundEven(y * Vars.AbsScaleY));
    }
    m.dwExtraInfo = GetMessageExtraInfo();
    MoveGunTo(pGun, {x, y}, m);
}

// The cursor's gun has the mouse modes; the joystick mode places the cursor while the overlay
// shows, so that the player sees where the gun aims while calibrating.
void TVexlaronCore::MoveCursor(const TMsgContext& pBy, int x, int y) {
    switch (Vars.MouseMode) {
    case TMouseMode::Joystick:
        if (Vars.OverlayShowing) {
            KeepOnTheMonitor(pBy.Gun, x, y);
            SetCursorPos(x, y);
        } else
            SetJoyAxes(pBy, x, y);
        break;
    case TMouseMode::Absolute:
        AbsoluteMove(pBy.Gun, x, y);
        break;
    case TMouseMode::Delta:
        if (Vars.RelativeRestart) {
            KeepOnTheMonitor(pBy.Gun, x, y);
            SetCursorPos(x, y);
            Vars.RelativeRestart = false;
        } else {
            InjectMouse(pBy.Gun, x - Vars.LastX, y - Vars.LastY, MouseFlag::Move);
        }
        Vars.LastX = x;
        Vars.LastY = y;
        break;
    default:
        break;
    }
}

TRect TVexlaronCore::MonitorOf(int pGun) const {
    if (const auto& own = Vars.GunState[pGun].OwnMonitor) return *own;
    return {Vars.MonitorLeft, Vars.MonitorTop, Vars.MonitorLeft + Vars.MonitorWidth,
            Vars.MonitorTop + Vars.MonitorHeight};
}

long long RoundEven(double pValue) {
    return std::llrint(pValue);
}

TAimDevice TVexlaronCore::AimDeviceOf(int pGun) {
    if (pGun == kCursorGun) return TAimDevice::Cursor;
    if (HasGunPointer(pGun)) return TAimDevice::Pointer;
    return Vars.GunConfig[pGun].JoyPresent ? TAimDevice::JoystickAxes : TAimDevice::Nothing;
}

void TVexlaronCore::MovePointer(const TMsgContext& pBy, int x, int y) {
    if (!Vars.OverlayShowing) {
        if (Vars.OnlyMouseX)
            y = 10;
        else if (Vars.OnlyMouseY)
            x = 10;
    }
    switch (AimDeviceOf(pBy.Gun)) {
    case TAimDevice::Cursor:
        MoveCursor(pBy, x, y);
        break;
    // A pointer of its own is absolute; the joystick mode moves its axes instead, as it does the
    // cursor's gun's.
    case TAimDevice::Pointer:
        if (Vars.MouseMode == TMouseMode::Joystick && !Vars.OverlayShowing)
            SetJoyAxes(pBy, x, y);
        else
            AbsoluteMove(pBy.Gun, x, y);
        break;
    case TAimDevice::JoystickAxes:
        SetJoyAxes(pBy, x, y);
        break;
    case TAimDevice::Nothing:
        break;
    }
}

void TVexlaronCore::InjectMouseButton(int pGun, int b, bool pDown) {
    if (const uint32_t flag = ButtonFlag(b, pDown)) InjectMouse(pGun, 0, 0, flag);
}

void TVexlaronCore::MouseButtonDown(const TMsgContext& pBy, int x, int y, int b) {
    MovePointer(pBy, x, y);
    InjectMouseButton(pBy.Gun, b, true);
}

void TVexlaronCore::MouseButtonUp(const TMsgContext& pBy, int x, int y, int b) {
    MovePointer(pBy, x, y);
    InjectMouseButton(pBy.Gun, b, false);
}

// The axes span the gun's monitor's own area, so its desktop offset comes off first.
void TVexlaronCore::SetJoyAxes(const TMsgContext& pBy, int x, int y) {
    const TGunConfig& gun = Vars.GunConfig[pBy.Gun];
    if (!pBy.Owner || !gun.JoyPresent) return;
    const TRect monitor = MonitorOf(pBy.Gun);
    const double ax = static_cast<double>(x - monitor.Left) / monitor.Width() * 32767.0;
    const double ay = static_cast<double>(y - monitor.Top) / monitor.Height() * 32767.0;
    const auto id = static_cast<uint32_t>(gun.VJOY_ID);
    SetAxis(static_cast<int32_t>(RoundEven(ax)), id, HID_USAGE_X);
    SetAxis(static_cast<int32_t>(RoundEven(ay)), id, HID_USAGE_Y);
}

// The centre is the cursor's gun's monitor's own, in desktop coordinates, so relative motion
// restarts on the chosen monitor rather than on the primary one.
void TVexlaronCore::RecentreRelative() {
    const TRect monitor = MonitorOf(kCursorGun);
    const int cx = monitor.Left + monitor.Width() / 2;
    const int cy = monitor.Top + monitor.Height() / 2;
    SetCursorPos(cx, cy);
    TPoint p;
    GetCursorPos(&p);
    InjectMouse(kCursorGun, cx - p.x, cy - p.y, MouseFlag::Move);
    Vars.LastX = cx;
    Vars.LastY = cy;
    Vars.RelativeRestart = false;
}

void TVexlaronCore::WarpToAim() {
    const TGunState& gun = Vars.GunState[kCursorGun];
    Vars.LastX = gun.AimX;
    Vars.LastY = gun.AimY;
    SetCursorPos(gun.AimX, gun.AimY);
    Vars.RelativeRestart = false;
}

void TVexlaronCore::RestartRelativeMotion() {
    Vars.RelativeRestart = true;
}

} // namespace vx
