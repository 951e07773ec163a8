#include "vJoyInterfaceUnit.h"

#include "vJoyIF.h"

namespace vx {

// A device that cannot be acquired is not reported: later feeds to it simply fail.
TmyJoyInterface::TmyJoyInterface(uint32_t vJoyID) : fJoyId(vJoyID) {
    AcquireVJD(fJoyId);
}

TmyJoyInterface::~TmyJoyInterface() {
    RelinquishVJD(fJoyId);
}

} // namespace vx
