// The aim message grammar, both directions: taking a client text apart, and the two texts the
// server sends back.
#pragma once

#include <string_view>

namespace vx {

struct TGunMsg {
    bool WellFormed = false;
    int Controller = -1; // the digit after '*'; -1 when it is not one
    char Command = 0;    // 0 when the text has no command letter
    int X = -1;          // M
    int Y = -1;          // M
    int Button = -1;     // D, U, d, u: the button field as given
};

inline constexpr std::string_view kCalibrationEvent = "{\"mt\": 2 }";

} // namespace vx
