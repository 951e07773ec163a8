/*
 * Forwards the joystick calls to one process-wide feeder, which can be replaced at run time. A
 * feeder that refuses everything stands in until then, so the slot is never null.
 */
#include "vJoyIF.h"

#include <utility>

namespace vx {

namespace {

class TNoFeeder final : public TvJoyFeeder {
public:
    bool AcquireVJD(uint32_t) override { return false; }
    void RelinquishVJD(uint32_t) override {}
    bool SetBtn(int32_t, uint32_t, uint8_t) override { return false; }
    bool SetAxis(int32_t, uint32_t, uint32_t) override { return false; }
};

// Built on first use, so it also works for calls made during static initialisation.
std::unique_ptr<TvJoyFeeder>& Slot() {
    static std::unique_ptr<TvJoyFeeder> feeder = std::make_unique<TNoFeeder>();
    return feeder;
}

} // namespace

std::unique_ptr<TvJoyFeeder> InstallvJoyFeeder(std::unique_ptr<TvJoyFeeder> pFeeder) {
    if (!pFeeder) pFeeder = std::make_unique<TNoFeeder>();
    // The previous feeder passes to the caller; references got earlier from vJoyFeeder() die with
    // it.
    return std::exchange(Slot(), std::move(pFeeder));
}

TvJoyFeeder& vJoyFeeder() {
    return *Slot();
}

bool AcquireVJD(uint32_t rID) {
    return vJoyFeeder().AcquireVJD(rID);
}
void RelinquishVJD(uint32_t rID) {
    vJoyFeeder().RelinquishVJD(rID);
}
bool SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) {
    return vJoyFeeder().SetBtn(pValue, rID, nBtn);
}
bool SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) {
    return vJoyFeeder().SetAxis(pValue, rID, pAxis);
}
std::string AcquireFailure(uint32_t rID) {
    return vJoyFeeder().AcquireFailure(rID);
}

} // namespace vx
