#include "ProcessGunMsgUnit1.h"

#include <cstdint>
#include <string>
#include <utility>

#include "ButtonOutput.h"
#include "DesktopInput.h"
#include "GunMsgFormat.h"
#include "PointerOutput.h"
#include "ShellRequests.h"
#include "VexlaronVariables.h"

namespace vx {

namespace {

void Log(const char* pText, int n) {
    AddLogLine(pText + std::to_string(n));
}

bool Gun2() {
    return GunOf(Vars.GunId) == 2;
}

// The aim X and Y run 0..9999 across the chosen monitor, for either gun.
void Aim(const TGunMsg& p) {
    if (p.X < 0 || p.Y < 0) return;
    const int x =
        static_cast<int>(RoundEven(static_cast<double>(Vars.MonitorWidth * p.X) / 9999.0)) + Vars.MonitorLeft;
    const int y =
        static_cast<int>(RoundEven(static_cast<double>(Vars.MonitorHeight * p.Y) / 9999.0)) + Vars.MonitorTop;
    if (Gun2()) {
        Vars.Gun2.AimX = x;
        Vars.Gun2.AimY = y;
        MoveGun2Pointer(x, y);
        Vars.Gun2.AimValid = true;
        return;
    }
    Vars.AimX = x;
    Vars.AimY = y;
    MovePointer(Vars.AimX, Vars.AimY);
    Vars.AimValid = true;
}

// The calibration gesture: every client learns of it, and relative motion, which only gun 1
// has, restarts at the aim.
void Calibrate() {
    WriteWebSockMsg(std::string(kCalibrationEvent));
    if (!Gun2()) WarpToAim();
}

void ClickDown(int pController, int n) {
    if (GunOf(pController) == 2)
        Gun2MouseButtonDown(n);
    else
        MouseButtonDown(Vars.AimX, Vars.AimY, n);
}

using TPress = THeldButtons::TPress;

void PressedByButton(THeldButtons& pHeld, int n) {
    if (Vars.GunId > 0) pHeld.Of(Vars.GunId)[n] = {TPress::GunButton, Vars.GunId};
}

// Returns false when the on-screen mouse path handled the press, which skips the hold check.
bool OnScreenDown(int n, THeldButtons& pHeld) {
    if (!IsButtonIndex(n)) return true;
    if (n <= 2 && Vars.OverlayShowing) {
        ClickDown(Vars.GunId, n);
        Log("mouse down onscreen ", n);
        ButtonStateOf(Vars.GunId)[n] = true;
        pHeld.Of(Vars.GunId)[n] = {TPress::MouseClick, Vars.GunId};
        RequestRepaint();
        if (n == 2) Calibrate();
        return false;
    }
    if (Vars.GunId > 0) GunButtonDown(Vars.GunId, n);
    PressedByButton(pHeld, n);
    // Its circle fills while held, as it empties on the release.
    if (Vars.OverlayShowing) RequestRepaint();
    if (n == 4 && Vars.MouseMode == 2 && !Gun2()) RecentreRelative();
    Log("down screen ", n);
    return true;
}

void OnScreenMouseUp(int pController, int n) {
    if (GunOf(pController) == 2)
        Gun2MouseButtonUp(n);
    else
        MouseButtonUp(Vars.AimX, Vars.AimY, n);
    Log("mouse up onscreen ", n);
    ButtonStateOf(pController)[n] = false;
    RequestRepaint();
}

bool OnScreenUp(int n, THeldButtons& pHeld) {
    if (!IsButtonIndex(n)) return true;
    pHeld.Of(Vars.GunId)[n] = {};
    if (n <= 2 && Vars.OverlayShowing) {
        OnScreenMouseUp(Vars.GunId, n);
        return false;
    }
    if (Vars.GunId > 0) GunButtonUp(Vars.GunId, n);
    if (Vars.OverlayShowing) RequestRepaint();
    Log("button up onscreen ", n);
    return true;
}

void OffScreenDown(int pField, THeldButtons& pHeld) {
    const int n = pField + 10;
    if (pField < 0 || !IsButtonIndex(n)) return;
    if (Vars.GunId > 0) GunButtonDown(Vars.GunId, n);
    PressedByButton(pHeld, n);
    if (Vars.OverlayShowing) {
        RequestRepaint();
        // Off screen the grip press is released at once, so no key stays held.
        if (n == 12) {
            Calibrate();
            GunButtonUp(Vars.GunId, n);
            pHeld.Of(Vars.GunId)[n] = {};
        }
    }
    Log("down off screen ", n);
}

void OffScreenUp(int pField, THeldButtons& pHeld) {
    const int n = pField + 10;
    if (pField < 0 || !IsButtonIndex(n)) return;
    pHeld.Of(Vars.GunId)[n] = {};
    if (Vars.GunId > 0) GunButtonUp(Vars.GunId, n);
    if (Vars.OverlayShowing) RequestRepaint();
    Log("button up off screen ", n);
}

// Runs only when messages arrive: the overlay comes up with the first message handled at least
// 2500 ms after the menu press, unless a release came in between.
void CheckMenuHold() {
    if (Vars.OverlayShowing || !Vars.MenuPending) return;
    if (static_cast<uint32_t>(GetTickCount() - Vars.MenuPressTick) < kMenuHoldMs) return;
    RequestShowOverlay();
    Vars.MenuPending = false;
}

} // namespace

void ProcessGunMsgLocked(std::string_view pText, THeldButtons& pHeld) {
    const TGunMsg p = ParseGunMsg(pText);
    if (!p.WellFormed) return;
    bool checkHold = true;
    switch (p.Command) {
    case 'M':
        Aim(p);
        break;
    case 'X':
        (Gun2() ? Vars.Gun2.AimValid : Vars.AimValid) = false;
        break;
    case 'D':
        checkHold = OnScreenDown(p.Button, pHeld);
        break;
    case 'U':
        checkHold = OnScreenUp(p.Button, pHeld);
        break;
    case 'd':
        OffScreenDown(p.Button, pHeld);
        break;
    case 'u':
        OffScreenUp(p.Button, pHeld);
        break;
    case 'C':
        WriteWebSockMsg(BuildConfigReply());
        break;
    default:
        break;
    }
    if (checkHold) CheckMenuHold();
}

// Messages from callers that keep no record of their own client's presses.
void ProcessGunMsgLocked(std::string_view pText) {
    static THeldButtons untracked;
    ProcessGunMsgLocked(pText, untracked);
}

void ReleaseHeldButtons(THeldButtons& pHeld) {
    for (auto& presses : pHeld.Guns)
        for (int n = 1; n <= kButtonCount; ++n) {
            const TPress press = std::exchange(presses[n], {});
            // Released meanwhile, by this client or another: nothing left to undo.
            if (press.Path == TPress::NotHeld || !ButtonStateOf(press.Gun)[n]) continue;
            if (press.Path == TPress::MouseClick)
                OnScreenMouseUp(press.Gun, n);
            else
                GunButtonUp(press.Gun, n);
        }
    if (Vars.OverlayShowing) RequestRepaint();
}

void ProcessGunMsg(std::string_view pText, THeldButtons& pHeld) {
    std::lock_guard guard(VarsLock());
    ProcessGunMsgLocked(pText, pHeld);
}

void ProcessGunMsg(std::string_view pText) {
    std::lock_guard guard(VarsLock());
    ProcessGunMsgLocked(pText);
}

} // namespace vx
