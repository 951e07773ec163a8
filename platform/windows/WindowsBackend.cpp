/*
 * Forwards the desktop input interface to the Win32 functions of the same names, converting
 * between the program's records and Windows' own. The leading :: on the calls matters: without it
 * a method would find itself by name rather than the system function.
 */
#include "WindowsBackend.h"

#include <windows.h>

namespace vx {

// Returns what Windows reports as inserted: 1 for the single record, 0 when it was not accepted. A
// type other than Keyboard is sent as mouse input.
uint32_t TWindowsBackend::SendInput(const TInput& pInput) {
    // The ki and mi parts share storage in a union, so just the one matching the type is filled;
    // the rest starts at zero.
    INPUT in{};
    if (pInput.type == InputType::Keyboard) {
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = pInput.ki.wVk;
        in.ki.wScan = pInput.ki.wScan;
        in.ki.dwFlags = pInput.ki.dwFlags;
        in.ki.time = pInput.ki.time;
        in.ki.dwExtraInfo = pInput.ki.dwExtraInfo;
    } else {
        in.type = INPUT_MOUSE;
        in.mi.dx = pInput.mi.dx;
        in.mi.dy = pInput.mi.dy;
        in.mi.mouseData = pInput.mi.mouseData;
        in.mi.dwFlags = pInput.mi.dwFlags;
        in.mi.time = pInput.mi.time;
        in.mi.dwExtraInfo = pInput.mi.dwExtraInfo;
    }
    return ::SendInput(1, &in, sizeof(INPUT));
}

bool TWindowsBackend::SetCursorPos(int32_t px, int32_t py) {
    return ::SetCursorPos(px, py) != 0;
}

TPoint TWindowsBackend::GetCursorPos() {
    // Zeroed first, so a failed query yields 0, 0 rather than leftover stack contents.
    POINT p{};
    ::GetCursorPos(&p);
    return {p.x, p.y};
}

uint32_t TWindowsBackend::MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) {
    return ::MapVirtualKeyW(pCode, pMapType);
}
uintptr_t TWindowsBackend::GetMessageExtraInfo() {
    return static_cast<uintptr_t>(::GetMessageExtraInfo());
}
int32_t TWindowsBackend::GetSystemMetrics(int pIndex) {
    return ::GetSystemMetrics(pIndex);
}
uint32_t TWindowsBackend::GetTickCount() {
    return ::GetTickCount();
}

} // namespace vx
