// The dry run: every injection, cursor placement and joystick call becomes one line of text,
// so a user (and a test) sees exactly what would reach the desktop.
#pragma once

#include <functional>
#include <limits>
#include <string>

#include "DesktopInput.h"
#include "Monitors.h"
#include "vJoyIF.h"

namespace vx {

std::string FormatSendInput(const TInput& pInput);

class TLogBackend : public TDesktopInput, public TvJoyFeeder {
public:
    using TSink = std::function<void(const std::string&)>;
    // Without a sink the lines go to standard output, each flushed at once.
    // pMonitors gives the screen's size (the primary monitor's; without one, 1920x1200).
    explicit TLogBackend(TSink pSink = {}, TMonitorSource pMonitors = {});

    uint32_t SendInput(const TInput& pInput) override;
    bool SetCursorPos(int32_t px, int32_t py) override;
    TPoint GetCursorPos() override;
    uint32_t MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) override;
    uintptr_t GetMessageExtraInfo() override { return 0; }
    int32_t GetSystemMetrics(int pIndex) override;
    uint32_t GetTickCount() override { return SteadyTickCount(); }
    // Each gun has a pointer of its own here, as under uinput; another gun's lines say whose
    // they are.
    bool HasGunPointer(int pGun) override { return pGun >= 1 && pGun <= FGunPointers; }
    uint32_t SendGunInput(int pGun, const TInput& pInput) override;
    // 1 makes the dry run a desktop with a single pointer, as Windows is.
    void SetGunPointers(int pCount) { FGunPointers = pCount; }

    bool AcquireVJD(uint32_t rID) override;
    void RelinquishVJD(uint32_t rID) override;
    bool SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) override;
    bool SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) override;
    std::string AcquireFailure(uint32_t rID) override;

    static constexpr uint32_t kMaxJoystickId = 16;

protected:
    void Emit(const std::string& pLine);

private:
    TSink FSink;
    TMonitorSource FMonitors;
    TPoint FCursor;
    int FGunPointers = std::numeric_limits<int>::max();
};

} // namespace vx
