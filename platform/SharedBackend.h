// One object serving both seams (desktop input and the joystick feeder), installed in each.
#pragma once

#include <memory>

#include "DesktopInput.h"
#include "vJoyIF.h"

namespace vx {

// Owns whatever the two install calls returned: keep it to put those backends back later, since
// dropping it destroys them.
struct TPreviousBackends {
    std::unique_ptr<TDesktopInput> Input;
    std::unique_ptr<TvJoyFeeder> Feeder;
};

// Each seam is handed a unique_ptr, so one object cannot go into both directly. Two forwarders are
// installed instead, each sharing pBackend, which lives until they and any outside holder let go.
// T needs only methods that fit these calls, not the two base classes. pBackend must not be null,
// as the forwarders call through it unchecked.
template <class T> TPreviousBackends InstallSharedBackend(std::shared_ptr<T> pBackend) {
    class TForwardInput final : public TDesktopInput {
    public:
        explicit TForwardInput(std::shared_ptr<T> p) : F(std::move(p)) {}
        uint32_t SendInput(const vx::TInput& i) override { return F->SendInput(i); }
        bool SetCursorPos(int32_t x, int32_t y) override { return F->SetCursorPos(x, y); }
        TPoint GetCursorPos() override { return F->GetCursorPos(); }
        uint32_t MapVirtualKeyW(uint32_t c, uint32_t t) override { return F->MapVirtualKeyW(c, t); }
        uintptr_t GetMessageExtraInfo() override { return F->GetMessageExtraInfo(); }
        int32_t GetSystemMetrics(int i) override { return F->GetSystemMetrics(i); }
        uint32_t GetTickCount() override { return F->GetTickCount(); }
        bool HasGunPointer(int g) override { return F->HasGunPointer(g); }
        uint32_t SendGunInput(int g, const vx::TInput& i) override { return F->SendGunInput(g, i); }
        // TDesktopInput has a body of its own for this call; without the forward that one would
        // run and T's version would be passed over.
        uint32_t MoveGunTo(int g, TPoint p, const TMouseInput& m) override { return F->MoveGunTo(g, p, m); }
        void DesktopChanged(TRect d) override { F->DesktopChanged(d); }

    private:
        std::shared_ptr<T> F;
    };
    class TForwardFeeder final : public TvJoyFeeder {
    public:
        explicit TForwardFeeder(std::shared_ptr<T> p) : F(std::move(p)) {}
        bool AcquireVJD(uint32_t id) override { return F->AcquireVJD(id); }
        void RelinquishVJD(uint32_t id) override { F->RelinquishVJD(id); }
        bool SetBtn(int32_t v, uint32_t id, uint8_t b) override { return F->SetBtn(v, id, b); }
        bool SetAxis(int32_t v, uint32_t id, uint32_t a) override { return F->SetAxis(v, id, a); }
        std::string AcquireFailure(uint32_t id) override { return F->AcquireFailure(id); }

    private:
        std::shared_ptr<T> F;
    };
    TPreviousBackends previous;
    // pBackend is copied here and moved in the next line; moved first, it would leave this
    // forwarder a null pointer.
    previous.Feeder = InstallvJoyFeeder(std::make_unique<TForwardFeeder>(pBackend));
    previous.Input = InstallDesktopInput(std::make_unique<TForwardInput>(std::move(pBackend)));
    return previous;
}

} // namespace vx
