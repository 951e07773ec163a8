#include "vJoyInterfaceUnit.h"

#include "vJoyIF.h"

namespace vx {

TmyJoyInterface::TmyJoyInterface(uint32_t vJoyID) : fJoyId(vJoyID), fAcquired(AcquireVJD(vJoyID)) {}

// A device that is not ours (another feeder's) is left alone.
TmyJoyInterface::~TmyJoyInterface() {
    if (fAcquired) RelinquishVJD(fJoyId);
}

} // namespace vx
