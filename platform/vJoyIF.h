// The virtual joystick seam: the four feeder-library operations the program uses, with the
// library's argument order. Windows loads the feeder DLL at run time; Linux creates a uinput
// joystick. Feeding a device that was never acquired fails without a word, as the DLL does.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

constexpr uint32_t HID_USAGE_X = 0x30;
constexpr uint32_t HID_USAGE_Y = 0x31;

class TvJoyFeeder {
public:
    virtual ~TvJoyFeeder() = default;
    virtual bool AcquireVJD(uint32_t rID) = 0;
    virtual void RelinquishVJD(uint32_t rID) = 0;
    // pValue is a 32-bit boolean: all bits set (-1) for pressed, 0 for released.
    virtual bool SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) = 0;
    virtual bool SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) = 0;
    // Why AcquireVJD(rID) just failed, for the user.
    virtual std::string AcquireFailure(uint32_t) { return "the joystick driver refused it"; }
};

} // namespace vx
