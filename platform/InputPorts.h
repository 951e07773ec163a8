// The program's desktop-input and joystick ports: one object, owned by the program and given to
// its core, in which start-up installs the backend it chose. Until then a port that injects
// nothing answers, and every joystick call fails as the feeder library's do without a device.
#pragma once

#include <memory>
#include <string>

#include "DesktopInput.h"
#include "vJoyIF.h"

namespace vx {

class TInputPorts final : public TDesktopInput, public TvJoyFeeder {
public:
    TInputPorts();
    ~TInputPorts() override;

    // Before anything injects through the ports (start-up, before the server). One backend may
    // serve both seams; a null one leaves the port that does nothing.
    void Install(std::shared_ptr<TDesktopInput> pInput, std::shared_ptr<TvJoyFeeder> pJoysticks);
    template <class T> void Install(const std::shared_ptr<T>& pBoth) { Install(pBoth, pBoth); }

    uint32_t SendInput(const TInput& pInput) override { return FInput->SendInput(pInput); }
    bool SetCursorPos(int32_t px, int32_t py) override { return FInput->SetCursorPos(px, py); }
    TPoint GetCursorPos() override { return FInput->GetCursorPos(); }
    uint32_t MapVirtualKeyW(uint32_t pCode, uint32_t pMapType) override {
        return FInput->MapVirtualKeyW(pCode, pMapType);
    }
    uintptr_t GetMessageExtraInfo() override { return FInput->GetMessageExtraInfo(); }
    int32_t GetSystemMetrics(int pIndex) override { return FInput->GetSystemMetrics(pIndex); }
    uint32_t GetTickCount() override { return FInput->GetTickCount(); }
    bool HasGunPointer(int pGun) override { return FInput->HasGunPointer(pGun); }
    uint32_t SendGunInput(int pGun, const TInput& pInput) override {
        return FInput->SendGunInput(pGun, pInput);
    }
    uint32_t MoveGunTo(int pGun, TPoint pAt, const TMouseInput& pRecord) override {
        return FInput->MoveGunTo(pGun, pAt, pRecord);
    }
    void DesktopChanged(TRect pDesktop) override { FInput->DesktopChanged(pDesktop); }

    bool AcquireVJD(uint32_t rID) override { return FJoysticks->AcquireVJD(rID); }
    void RelinquishVJD(uint32_t rID) override { FJoysticks->RelinquishVJD(rID); }
    bool SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) override {
        return FJoysticks->SetBtn(pValue, rID, nBtn);
    }
    bool SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) override {
        return FJoysticks->SetAxis(pValue, rID, pAxis);
    }
    std::string AcquireFailure(uint32_t rID) override { return FJoysticks->AcquireFailure(rID); }

private:
    std::shared_ptr<TDesktopInput> FInput;
    std::shared_ptr<TvJoyFeeder> FJoysticks;
};

} // namespace vx
