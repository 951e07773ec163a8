/*
 * Injects mouse and keyboard input into an X server and reads the pointer back. Callers count
 * pixels from the primary monitor's corner and X from the root window's, so FPrimary's offset is
 * added on the way in and taken off on the way out. FLock covers both the display connection and
 * FPrimary. The rectangle is read at construction and again by GetSystemMetrics, and the moves in
 * between use the last one read.
 */
#include "XTestBackend.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// XInput's header, pulled in by XTest's, takes the name of our mouse flag.
#undef Absolute

#include "AbsoluteMapping.h"
#include "ScanToEvdev.h"
#include "VirtualKeyTable.h"

namespace vx {

namespace {

Display* D(const std::unique_ptr<TXDisplay>& x) {
    return static_cast<Display*>(x->Handle());
}

// X numbers the middle button 2 and the right one 3.
void Button(Display* d, unsigned pButton, bool pDown) {
    XTestFakeButtonEvent(d, pButton, pDown, CurrentTime);
}

} // namespace

TXTestBackend::TXTestBackend(const std::string& pDisplay) : FX(TXDisplay::Open(pDisplay)) {
    if (!FX) throw std::runtime_error("no X display reachable (is DISPLAY set?)");
    if (!FX->HasXTest()) throw std::runtime_error("the X server has no XTEST extension");
    ReadPrimary();
}

// Takes no lock itself: the constructor runs before anyone else has the object, and
// GetSystemMetrics already holds FLock, which is not recursive.
void TXTestBackend::ReadPrimary() {
    const auto monitors = FX->Monitors();
    FPrimary = PrimaryMonitor(monitors)->Full;
}

// Each injection waits for the server to have processed it (XSync, one round trip), so that
// whatever reads the pointer or keyboard next, from any connection, sees the new state.
uint32_t TXTestBackend::SendInput(const TInput& pInput) {
    std::lock_guard guard(FLock);
    Display* d = D(FX);
    if (pInput.type == InputType::Keyboard) {
        const uint16_t key = EvdevKeyOfScan(pInput.ki.wScan, pInput.ki.dwFlags & KeyFlag::ExtendedKey);
        // A scan code without an evdev key sends nothing and counts as 0 events injected.
        if (!key) return 0;
        // X keycodes are evdev's plus 8: the A key, 30 in evdev, goes out as 38.
        XTestFakeKeyEvent(d, key + 8, !(pInput.ki.dwFlags & KeyFlag::KeyUp), CurrentTime);
        XSync(d, False);
        return 1;
    }
    const TMouseInput& m = pInput.mi;
    if (m.dwFlags & MouseFlag::Move) {
        if (m.dwFlags & MouseFlag::Absolute) {
            // Screen -1 means the one the pointer is on.
            XTestFakeMotionEvent(d, -1, FPrimary.Left + AbsoluteUnitsToPixel(m.dx, FPrimary.Width()),
                                 FPrimary.Top + AbsoluteUnitsToPixel(m.dy, FPrimary.Height()), CurrentTime);
        } else {
            XTestFakeRelativeMotionEvent(d, m.dx, m.dy, CurrentTime);
        }
    }
    // Separate tests, since one record may carry a move and several buttons. The move has gone out
    // first, so a click lands at the new place.
    if (m.dwFlags & MouseFlag::LeftDown) Button(d, 1, true);
    if (m.dwFlags & MouseFlag::LeftUp) Button(d, 1, false);
    if (m.dwFlags & MouseFlag::RightDown) Button(d, 3, true);
    if (m.dwFlags & MouseFlag::RightUp) Button(d, 3, false);
    if (m.dwFlags & MouseFlag::MiddleDown) Button(d, 2, true);
    if (m.dwFlags & MouseFlag::MiddleUp) Button(d, 2, false);
    XSync(d, False);
    return 1;
}

uint32_t TXTestBackend::MoveGunTo(int pGun, TPoint pAt, const TMouseInput& pRecord) {
    // Only gun 1 drives the X pointer. The others go to the base class before FLock is taken, so a
    // call back into this object from there would not deadlock.
    if (pGun != 1) return TDesktopInput::MoveGunTo(pGun, pAt, pRecord);
    std::lock_guard guard(FLock);
    Display* d = D(FX);
    XTestFakeMotionEvent(d, -1, FPrimary.Left + pAt.x, FPrimary.Top + pAt.y, CurrentTime);
    XSync(d, False);
    return 1;
}

bool TXTestBackend::SetCursorPos(int32_t px, int32_t py) {
    std::lock_guard guard(FLock);
    Display* d = D(FX);
    // With no source window the warp is unconditional, and the target counts from the root's
    // corner: with the primary's left edge at 1920, px 10 becomes 1930.
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, px + FPrimary.Left, py + FPrimary.Top);
    XSync(d, False);
    return true;
}

TPoint TXTestBackend::GetCursorPos() {
    std::lock_guard guard(FLock);
    const TPoint p = FX->QueryPointer();
    return {p.x - FPrimary.Left, p.y - FPrimary.Top};
}

uint32_t TXTestBackend::MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) {
    return MapVirtualKeyUs(pCode, pMapType);
}

int32_t TXTestBackend::GetSystemMetrics(int pIndex) {
    std::lock_guard guard(FLock);
    ReadPrimary();
    return pIndex == SystemMetric::ScreenWidth    ? FPrimary.Width()
           : pIndex == SystemMetric::ScreenHeight ? FPrimary.Height()
                                                  : 0;
}

} // namespace vx
