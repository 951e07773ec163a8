// Input through the X server's XTEST extension, for X11 sessions where /dev/uinput cannot be
// opened. No virtual joystick.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "DesktopInput.h"
#include "XDisplay.h"

namespace vx {

class TXTestBackend final : public TDesktopInput {
public:
    // Throws std::runtime_error when no X server with XTEST is reachable.
    // On the X server pDisplay (a session's XDisplay).
    explicit TXTestBackend(const std::string& pDisplay);

    uint32_t SendInput(const TInput& pInput) override;
    bool SetCursorPos(int32_t px, int32_t py) override;
    TPoint GetCursorPos() override;
    uint32_t MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) override;
    uintptr_t GetMessageExtraInfo() override { return 0; }
    int32_t GetSystemMetrics(int pIndex) override;
    uint32_t GetTickCount() override { return SteadyTickCount(); }
    // In root-window pixels, the primary monitor's offset added.
    uint32_t MoveGunTo(int pGun, TPoint pAt, const TMouseInput& pRecord) override;

private:
    void ReadPrimary();

    std::mutex FLock;
    std::unique_ptr<TXDisplay> FX;
    TRect FPrimary; // in root coordinates; read again whenever the screen size is asked for
};

} // namespace vx
