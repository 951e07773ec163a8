#include "ProcessGunMsgUnit1.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>

#include "VexlaronCore.h"

namespace vx {

void TVexlaronCore::Log(const char* pText, int n) {
    const std::string line = pText + std::to_string(n);
    if (FShell.AddMessageLine)
        FShell.AddMessageLine(line);
    else
        AddLogLine(line);
}

namespace {

// Seconds on a monotonic clock: the smoothing is timed by the messages' arrival.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The gun points off screen (X, or beside the game area): the pointer stays, the smoothing
// starts afresh with the next aim.
void TVexlaronCore::OffTheScreen(TGunState& pGun) {
    const bool was = pGun.AimValid;
    pGun.AimValid = false;
    pGun.Filter.Reset();
    if (was && Vars.Crosshair) RequestAimChanged();
}

// The aim X and Y run 0..9999 across the gun's monitor, for every gun; with a game area the part
// of the monitor it covers is spread over the whole, and beside it the gun points off screen.
void TVexlaronCore::Aim(const TMsgContext& pBy, const TGunMsg& p) {
    if (p.X < 0 || p.Y < 0) return;
    TGunState& gun = Vars.GunState[pBy.Gun];
    const TRect monitor = MonitorOf(pBy.Gun);
    const int width = monitor.Width(), height = monitor.Height();
    double x, y; // pixels from the monitor's corner
    const TGameArea& area = Vars.GameArea;
    const double px = p.X * 100.0 / 9999.0, py = p.Y * 100.0 / 9999.0; // percent of the monitor
    gun.OutsideArea =
        !area.Full && (px < area.X || px > area.X + area.W || py < area.Y || py > area.Y + area.H);
    if (gun.OutsideArea) return OffTheScreen(gun);
    if (area.Full) {
        x = static_cast<double>(width * p.X) / 9999.0;
        y = static_cast<double>(height * p.Y) / 9999.0;
    } else {
        x = width * (px - area.X) / area.W;
        y = height * (py - area.Y) / area.H;
    }
    if (Vars.Smoothing == TSmoothing::OneEuro)
        std::tie(x, y) = gun.Filter.Filter(x, y, Now(), Vars.Smooth, Vars.FPS > 0 ? 1.0 / Vars.FPS : 0.0);
    const int was[] = {gun.ScreenX, gun.ScreenY, gun.AimValid};
    gun.AimX = static_cast<int>(RoundEven(x)) + monitor.Left;
    gun.AimY = static_cast<int>(RoundEven(y)) + monitor.Top;
    const double sx = area.Full ? x : width * (area.X + x / width * area.W) / 100.0;
    const double sy = area.Full ? y : height * (area.Y + y / height * area.H) / 100.0;
    gun.ScreenX = static_cast<int>(RoundEven(sx)) + monitor.Left;
    gun.ScreenY = static_cast<int>(RoundEven(sy)) + monitor.Top;
    MovePointer(pBy, gun.AimX, gun.AimY);
    gun.AimValid = true;
    if (Vars.Crosshair && (was[0] != gun.ScreenX || was[1] != gun.ScreenY || !was[2])) RequestAimChanged();
}

// Off-screen button n + 10 stands for on-screen button n pressed beside the game area.
bool TVexlaronCore::BesideTheArea(const TMsgContext& pBy, int n) const {
    return Vars.GunState[pBy.Gun].OutsideArea && n >= 1 && IsButtonIndex(n + 10);
}

std::vector<TOutsidePress>::iterator TVexlaronCore::OutsidePressOf(const TMsgContext& pBy, int n) {
    return std::find_if(Vars.OutsidePresses.begin(), Vars.OutsidePresses.end(), [&](const TOutsidePress& o) {
        return o.By.Client == pBy.Client && o.By.Controller == pBy.Controller && o.By.Gun == pBy.Gun &&
               o.Index == n;
    });
}

// The calibration gesture: the headset that made it learns of it (every client, when one headset
// drives every gun), and relative motion restarts at the aim of the gun that has the cursor.
void TVexlaronCore::Calibrate(const TMsgContext& pBy) {
    Reply(pBy, std::string(kCalibrationEvent));
    if (AimDeviceOf(pBy.Gun) == TAimDevice::Cursor) WarpToAim();
}

namespace {

TOutput ClickOf(const TMsgContext& pBy, int n) {
    return {TOutput::MouseButton, pBy.Gun, n};
}

} // namespace

// Returns false when the on-screen mouse path handled the press, which skips the hold check.
bool TVexlaronCore::OnScreenDown(const TMsgContext& pBy, int n) {
    if (!IsButtonIndex(n)) return true;
    if (n <= 2 && Vars.OverlayShowing) {
        PressOutput(pBy, n, THeldButton::MouseClick, ClickOf(pBy, n));
        Log("mouse down onscreen ", n);
        Vars.GunState[pBy.Gun].ButtonState[n] = true;
        RequestRepaint();
        if (n == 2) Calibrate(pBy);
        return false;
    }
    if (pBy.Controller > 0) GunButtonDown(pBy, n);
    // Its circle fills while held, as it empties on the release.
    if (Vars.OverlayShowing) RequestRepaint();
    if (n == 4 && Vars.MouseMode == TMouseMode::Delta && AimDeviceOf(pBy.Gun) == TAimDevice::Cursor)
        RecentreRelative();
    Log("down screen ", n);
    return true;
}

// Lets go of pBy's click on button n, or without one of the click the button makes now.
void TVexlaronCore::ReleaseClick(const TMsgContext& pBy, int n) {
    const std::optional<THeldButton> press = LetGo(pBy, n);
    ReleaseOutput(pBy, press ? press->Output : ClickOf(pBy, n));
    Log("mouse up onscreen ", n);
    Vars.GunState[pBy.Gun].ButtonState[n] = false;
    RequestRepaint();
}

// A release goes the way its press came: a click on the overlay is let go as a click even when
// the overlay has gone meanwhile.
bool TVexlaronCore::OnScreenUp(const TMsgContext& pBy, int n) {
    if (!IsButtonIndex(n)) return true;
    const THeldButton* held = HeldBy(pBy, n);
    const bool click = held ? held->Path == THeldButton::MouseClick : n <= 2 && Vars.OverlayShowing;
    if (click) {
        ReleaseClick(pBy, n);
        return false;
    }
    if (pBy.Controller > 0) GunButtonUp(pBy, n);
    if (Vars.OverlayShowing) RequestRepaint();
    Log("button up onscreen ", n);
    return true;
}

void TVexlaronCore::OffScreenDown(const TMsgContext& pBy, int pField) {
    const int n = pField + 10;
    if (pField < 0 || !IsButtonIndex(n)) return;
    if (pBy.Controller > 0) GunButtonDown(pBy, n);
    if (Vars.OverlayShowing) {
        RequestRepaint();
        // Off screen the grip press is released at once, so no key stays held.
        if (n == 12) {
            Calibrate(pBy);
            ReleaseOutputNow(pBy, n);
        }
    }
    Log("down off screen ", n);
}

void TVexlaronCore::OffScreenUp(const TMsgContext& pBy, int pField) {
    const int n = pField + 10;
    if (pField < 0 || !IsButtonIndex(n)) return;
    if (pBy.Controller > 0) GunButtonUp(pBy, n);
    if (Vars.OverlayShowing) RequestRepaint();
    Log("button up off screen ", n);
}

// A release of a press let go when the headset came back (TakeOver), from the new link that holds
// nothing of it: told, and nothing sent again.
bool TVexlaronCore::ReleasedAlready(const TMsgContext& pBy, std::initializer_list<int> pIndexes) {
    const auto released = [&](const TReleasedPress& r) {
        return r.Client == pBy.Client && r.Controller == pBy.Controller &&
               std::find(pIndexes.begin(), pIndexes.end(), r.Index) != pIndexes.end() &&
               !HeldBy(pBy, r.Index);
    };
    if (std::none_of(Vars.ReleasedAtReturn.begin(), Vars.ReleasedAtReturn.end(), released)) return false;
    std::erase_if(Vars.ReleasedAtReturn, released);
    for (const int n : pIndexes)
        if (IsButtonIndex(n)) Vars.GunState[pBy.Gun].ButtonState[n] = false;
    Log("button up, let go already when its headset came back ", *pIndexes.begin());
    return true;
}

// A new press of it: its next release is its own.
void TVexlaronCore::ForgetRelease(const TMsgContext& pBy, std::initializer_list<int> pIndexes) {
    std::erase_if(Vars.ReleasedAtReturn, [&](const TReleasedPress& r) {
        return r.Client == pBy.Client && r.Controller == pBy.Controller &&
               std::find(pIndexes.begin(), pIndexes.end(), r.Index) != pIndexes.end();
    });
}

// Runs only when messages arrive: the overlay comes up with the first message handled at least
// 2500 ms after the menu press, unless a release came in between.
void TVexlaronCore::CheckMenuHold() {
    if (Vars.OverlayShowing || !Vars.MenuPending) return;
    if (static_cast<uint32_t>(GetTickCount() - Vars.MenuPressTick) < kMenuHoldMs) return;
    RequestShowOverlay();
    Vars.MenuPending = false;
}

void TVexlaronCore::ProcessGunMsgLocked(std::string_view pText, TClientId pClient) {
    const TGunMsg p = ParseGunMsg(pText);
    // Counted, and whatever it changes is drawn on the overlay's next update.
    RequestOverlayUpdate();
    if (!p.WellFormed) return;
    const TMsgContext by = ContextOf(pClient, p.Controller);
    bool checkHold = true;
    // A player without a gun, or a controller that is not its gun hand, is answered and no more.
    const char command = by.Gun == 0 && p.Command != 'C' ? 0 : p.Command;
    switch (command) {
    case 'M':
        Aim(by, p);
        break;
    case 'X':
        OffTheScreen(Vars.GunState[by.Gun]);
        break;
    case 'D':
        ForgetRelease(by, {p.Button, p.Button + 10});
        if (BesideTheArea(by, p.Button)) {
            if (OutsidePressOf(by, p.Button) == Vars.OutsidePresses.end())
                Vars.OutsidePresses.push_back({by, p.Button});
            OffScreenDown(by, p.Button);
        } else {
            checkHold = OnScreenDown(by, p.Button);
        }
        break;
    case 'U':
        if (ReleasedAlready(by, {p.Button, p.Button + 10})) break;
        // A release goes the way its press went, inside the area or beside it.
        if (const auto outside = OutsidePressOf(by, p.Button); outside != Vars.OutsidePresses.end()) {
            Vars.OutsidePresses.erase(outside);
            OffScreenUp(by, p.Button);
        } else {
            checkHold = OnScreenUp(by, p.Button);
        }
        break;
    case 'd':
        ForgetRelease(by, {p.Button + 10});
        OffScreenDown(by, p.Button);
        break;
    case 'u':
        if (!ReleasedAlready(by, {p.Button + 10})) OffScreenUp(by, p.Button);
        break;
    case 'C':
        Reply(by, ConfigReplyFor(by));
        break;
    default:
        break;
    }
    if (checkHold) CheckMenuHold();
}

// Gun by gun, each gun's buttons in index order.
void TVexlaronCore::ReleaseHeldButtons(TClientId pClient) {
    const auto first = [](const THeldButton& a, const THeldButton& b) {
        return std::pair{a.By.Gun, a.Index} < std::pair{b.By.Gun, b.Index};
    };
    for (;;) {
        const THeldButton* next = nullptr;
        for (const THeldButton& h : Vars.Held)
            if (h.By.Client == pClient && (!next || first(h, *next))) next = &h;
        if (!next) break;
        // Each way of letting go takes the press out of the record.
        const THeldButton held = *next;
        if (held.Path == THeldButton::MouseClick)
            ReleaseClick(held.By, held.Index);
        else
            GunButtonUp(held.By, held.Index);
    }
    std::erase_if(Vars.OutsidePresses, [&](const TOutsidePress& o) { return o.By.Client == pClient; });
    if (Vars.OverlayShowing) RequestRepaint();
}

void TVexlaronCore::ReleaseAllHeldButtons() {
    while (!Vars.Held.empty())
        ReleaseHeldButtons(Vars.Held.front().By.Client);
    Vars.OutsidePresses.clear();
}

void TVexlaronCore::ProcessGunMsg(std::string_view pText, TClientId pClient) {
    std::lock_guard guard(VarsLock());
    ProcessGunMsgLocked(pText, pClient);
}

} // namespace vx
