// Input on Windows: the records go to SendInput as they are, one per call.
#pragma once

#include "DesktopInput.h"

namespace vx {

class TWindowsBackend final : public TDesktopInput {
public:
    uint32_t SendInput(const TInput& pInput) override;
    bool SetCursorPos(int32_t px, int32_t py) override;
    TPoint GetCursorPos() override;
    uint32_t MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) override;
    uintptr_t GetMessageExtraInfo() override;
    int32_t GetSystemMetrics(int pIndex) override;
    uint32_t GetTickCount() override;
};

} // namespace vx
