#include "DesktopInput.h"

#include <chrono>
#include <utility>

namespace vx {

namespace {

// Answers every call and injects nothing: what the process has before a backend is chosen.
class TNoInput final : public TDesktopInput {
public:
    uint32_t SendInput(const TInput&) override { return 0; }
    bool SetCursorPos(int32_t px, int32_t py) override {
        FLast = {px, py};
        return true;
    }
    TPoint GetCursorPos() override { return FLast; }
    uint32_t MapVirtualKeyW(uint32_t, uint32_t) override { return 0; }
    uintptr_t GetMessageExtraInfo() override { return 0; }
    int32_t GetSystemMetrics(int pIndex) override {
        return pIndex == SystemMetric::ScreenWidth ? 1920 : 1200;
    }
    uint32_t GetTickCount() override { return SteadyTickCount(); }

private:
    TPoint FLast;
};

std::unique_ptr<TDesktopInput>& Slot() {
    static std::unique_ptr<TDesktopInput> backend = std::make_unique<TNoInput>();
    return backend;
}

} // namespace

uint32_t SteadyTickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::unique_ptr<TDesktopInput> InstallDesktopInput(std::unique_ptr<TDesktopInput> pBackend) {
    if (!pBackend) pBackend = std::make_unique<TNoInput>();
    return std::exchange(Slot(), std::move(pBackend));
}

TDesktopInput& DesktopInput() {
    return *Slot();
}

uint32_t SendInput(uint32_t pCount, const TInput* pInputs, int pSize) {
    if (pSize != static_cast<int>(sizeof(TInput))) return 0;
    uint32_t sent = 0;
    for (uint32_t i = 0; i < pCount; ++i)
        sent += DesktopInput().SendInput(pInputs[i]);
    return sent;
}

bool SetCursorPos(int32_t px, int32_t py) {
    return DesktopInput().SetCursorPos(px, py);
}

bool GetCursorPos(TPoint* pPoint) {
    if (!pPoint) return false;
    *pPoint = DesktopInput().GetCursorPos();
    return true;
}

uint32_t MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) {
    return DesktopInput().MapVirtualKeyW(pCode, pMapType);
}
uintptr_t GetMessageExtraInfo() {
    return DesktopInput().GetMessageExtraInfo();
}
int32_t GetSystemMetrics(int pIndex) {
    return DesktopInput().GetSystemMetrics(pIndex);
}
uint32_t GetTickCount() {
    return DesktopInput().GetTickCount();
}

bool HasGunPointer(int pGun) {
    return DesktopInput().HasGunPointer(pGun);
}
uint32_t SendGunInput(int pGun, const TInput& pInput) {
    return pGun == 1 ? DesktopInput().SendInput(pInput) : DesktopInput().SendGunInput(pGun, pInput);
}
uint32_t MoveGunTo(int pGun, TPoint pAt, const TMouseInput& pRecord) {
    return DesktopInput().MoveGunTo(pGun, pAt, pRecord);
}

} // namespace vx
