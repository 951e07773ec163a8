/*
 * Answers both the desktop-input and the joystick calls without touching the desktop: each call
 * that would act is turned into text and handed to Emit, which picks the sink or standard output.
 * Queries write no line. The cursor is the point SetCursorPos last stored, and the screen size is
 * read from the monitor source at each call.
 */
#include "LogBackend.h"

#include <cstdio>

#include "Monitors.h"
#include "VirtualKeyTable.h"

namespace vx {

namespace {

// Four digits is the least, not the most: 1 gives 0x0001, 0x12345 keeps all five, and the longest
// 32-bit value still fits the buffer.
std::string Hex4(uint32_t pValue) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04x", pValue);
    return buf;
}

} // namespace

std::string FormatSendInput(const TInput& pInput) {
    if (pInput.type == InputType::Keyboard) {
        const auto& k = pInput.ki;
        return "SendInput key vk=" + std::to_string(k.wVk) + " scan=" + std::to_string(k.wScan) +
               " flags=" + Hex4(k.dwFlags) + " time=" + std::to_string(k.time);
    }
    // Every type but Keyboard is read as a mouse record. dx and dy are printed raw, so the flags
    // tell absolute units from a relative step.
    const auto& m = pInput.mi;
    return "SendInput mouse dx=" + std::to_string(m.dx) + " dy=" + std::to_string(m.dy) +
           " data=" + std::to_string(m.mouseData) + " flags=" + Hex4(m.dwFlags) +
           " time=" + std::to_string(m.time);
}

TLogBackend::TLogBackend(TSink pSink, TMonitorSource pMonitors)
    : FSink(std::move(pSink)), FMonitors(std::move(pMonitors)) {}

void TLogBackend::Emit(const std::string& pLine) {
    if (FSink) {
        FSink(pLine);
        return;
    }
    std::fputs((pLine + "\n").c_str(), stdout);
    std::fflush(stdout);
}

uint32_t TLogBackend::SendInput(const TInput& pInput) {
    Emit(FormatSendInput(pInput));
    return 1;
}

uint32_t TLogBackend::SendGunInput(int pGun, const TInput& pInput) {
    Emit("gun " + std::to_string(pGun) + ": " + FormatSendInput(pInput));
    return 1;
}

bool TLogBackend::SetCursorPos(int32_t px, int32_t py) {
    FCursor = {px, py};
    Emit("SetCursorPos x=" + std::to_string(px) + " y=" + std::to_string(py));
    return true;
}

TPoint TLogBackend::GetCursorPos() {
    return FCursor;
}

uint32_t TLogBackend::MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) {
    return MapVirtualKeyUs(pCode, pMapType);
}

int32_t TLogBackend::GetSystemMetrics(int pIndex) {
    // The primary pointer leads into this vector, so the list must stay in a named local until
    // Full is copied.
    const auto monitors = ListMonitors(FMonitors);
    const TMonitorInfo* primary = PrimaryMonitor(monitors);
    const TRect screen = primary ? primary->Full : TRect{0, 0, 1920, 1200};
    switch (pIndex) {
    case SystemMetric::ScreenWidth:
        return screen.Width();
    case SystemMetric::ScreenHeight:
        return screen.Height();
    default:
        return 0;
    }
}

// The joystick driver has devices 1 to 16; the dry run refuses the others as it would.
bool TLogBackend::AcquireVJD(uint32_t rID) {
    // Logged before the range check, so a refused id such as 17 leaves a line too.
    Emit("AcquireVJD id=" + std::to_string(rID));
    return rID >= 1 && rID <= kMaxJoystickId;
}

std::string TLogBackend::AcquireFailure(uint32_t rID) {
    return "there is no device " + std::to_string(rID) + " (the joystick driver has devices 1 to " +
           std::to_string(kMaxJoystickId) + ")";
}

void TLogBackend::RelinquishVJD(uint32_t rID) {
    Emit("RelinquishVJD id=" + std::to_string(rID));
}

bool TLogBackend::SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) {
    // to_string widens the uint8_t to an int, so button 10 is printed as 10, not as a character.
    Emit("SetBtn on=" + std::to_string(pValue) + " id=" + std::to_string(rID) +
         " button=" + std::to_string(nBtn));
    return true;
}

bool TLogBackend::SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) {
    char axis[16];
    std::snprintf(axis, sizeof axis, "0x%02x", pAxis);
    Emit("SetAxis value=" + std::to_string(pValue) + " id=" + std::to_string(rID) + " axis=" + axis);
    return true;
}

} // namespace vx
