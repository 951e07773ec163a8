// The virtual joystick driver's feeder library, loaded at run time so that the program starts
// on machines without the driver.
#pragma once

#include <memory>

#include "vJoyIF.h"

namespace vx {

class TvJoyLibrary final : public TvJoyFeeder {
public:
    // Nothing when vJoyInterface.dll or one of its four functions cannot be found.
    static std::unique_ptr<TvJoyLibrary> Load();
    ~TvJoyLibrary() override;

    bool AcquireVJD(uint32_t rID) override;
    void RelinquishVJD(uint32_t rID) override;
    bool SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) override;
    bool SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) override;
    std::string AcquireFailure(uint32_t rID) override;

private:
    struct TFunctions;
    explicit TvJoyLibrary(std::unique_ptr<TFunctions> pFunctions);
    std::unique_ptr<TFunctions> F;
};

} // namespace vx
