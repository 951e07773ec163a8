// One acquired virtual joystick device, held for the object's lifetime.
#pragma once

#include <cstdint>

#include "vJoyIF.h"

namespace vx {

class TmyJoyInterface {
public:
    // Acquired through pFeeder, which outlives it.
    TmyJoyInterface(TvJoyFeeder& pFeeder, uint32_t vJoyID);
    virtual ~TmyJoyInterface();
    TmyJoyInterface(const TmyJoyInterface&) = delete;
    TmyJoyInterface& operator=(const TmyJoyInterface&) = delete;

    uint32_t JoyId() const { return fJoyId; }
    // False when the device could not be opened (disabled, missing, or another feeder's).
    bool Acquired() const { return fAcquired; }

private:
    TvJoyFeeder& fFeeder;
    uint32_t fJoyId;
    bool fAcquired;
};

} // namespace vx
