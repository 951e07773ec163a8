// The virtual joystick driver's feeder library, loaded at run time so that the program starts
// on machines without the driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vJoyIF.h"

namespace vx {

class TvJoyLibrary final : public TvJoyFeeder {
public:
    // The files tried, in order: beside the program, where the driver's installer recorded it
    // (its uninstall entry's InstallLocation), and the driver's default folder.
    static std::vector<std::wstring> SearchPlaces();
    // Nothing when vJoyInterface.dll or one of its four functions cannot be found in any of the
    // places above.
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
