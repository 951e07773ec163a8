// A game's outputs that pulse a gun's controller on the headset page (Rumble_<gun>, matched
// against the names MAME's output link reads): an output that turns on pulses each gun naming it
// once, and again only after it turned off.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "Configuration.h"

namespace vx {

class TRumble {
public:
    // The guns of pConfig whose controller pulses now that pOutput became pValue.
    std::vector<int> Changed(const TConfiguration& pConfig, const std::string& pOutput,
                             const std::string& pValue);
    // The game stopped: every output is off.
    void Reset() { FOn.clear(); }

    static constexpr double kStrength = 1.0;
    static constexpr int kPulseMs = 80;

private:
    std::set<std::string> FOn;
};

} // namespace vx
