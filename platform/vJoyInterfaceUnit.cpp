#include "vJoyInterfaceUnit.h"

namespace vx {

TmyJoyInterface::TmyJoyInterface(TvJoyFeeder& pFeeder, uint32_t vJoyID)
    : fFeeder(pFeeder), fJoyId(vJoyID), fAcquired(pFeeder.AcquireVJD(vJoyID)) {}

// A device that is not ours (another feeder's) is left alone.
TmyJoyInterface::~TmyJoyInterface() {
    if (fAcquired) fFeeder.RelinquishVJD(fJoyId);
}

} // namespace vx
