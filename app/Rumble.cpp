#include "Rumble.h"

#include <charconv>

namespace vx {

namespace {

// A lamp or a solenoid is on at any number but 0; a text that is no number is off.
bool IsOn(const std::string& pValue) {
    double value = 0;
    const auto [end, ec] = std::from_chars(pValue.data(), pValue.data() + pValue.size(), value);
    return ec == std::errc{} && end == pValue.data() + pValue.size() && value != 0;
}

} // namespace

std::vector<int> TRumble::Changed(const TConfiguration& pConfig, const std::string& pOutput,
                                  const std::string& pValue) {
    std::vector<int> guns;
    const bool on = IsOn(pValue);
    const bool was = FOn.count(pOutput) != 0;
    if (on)
        FOn.insert(pOutput);
    else
        FOn.erase(pOutput);
    if (!on || was) return guns;
    for (int g = 1; g <= pConfig.Guns && g <= kMaxGuns; ++g)
        if (!pConfig.GunConfig[g].Rumble.empty() && pConfig.GunConfig[g].Rumble == pOutput) guns.push_back(g);
    return guns;
}

} // namespace vx
