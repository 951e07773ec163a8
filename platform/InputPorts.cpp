#include "InputPorts.h"

#include <utility>

namespace vx {

namespace {

// Answers every call and injects nothing: what the program has before a backend is chosen.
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

class TNoFeeder final : public TvJoyFeeder {
public:
    bool AcquireVJD(uint32_t) override { return false; }
    void RelinquishVJD(uint32_t) override {}
    bool SetBtn(int32_t, uint32_t, uint8_t) override { return false; }
    bool SetAxis(int32_t, uint32_t, uint32_t) override { return false; }
};

} // namespace

TInputPorts::TInputPorts() {
    Install(nullptr, nullptr);
}

TInputPorts::~TInputPorts() = default;

void TInputPorts::Install(std::shared_ptr<TDesktopInput> pInput, std::shared_ptr<TvJoyFeeder> pJoysticks) {
    FInput = pInput ? std::move(pInput) : std::make_shared<TNoInput>();
    FJoysticks = pJoysticks ? std::move(pJoysticks) : std::make_shared<TNoFeeder>();
}

} // namespace vx
