// A message's own log lines ("down screen 3") where they go to a journal: a client that presses
// and releases as fast as it can writes a few lines a second, those in between counted into the
// next. The overlay's debug log keeps every line, as it shows them only while it is ticked.
#pragma once

#include <chrono>
#include <string>

#include "LogLimit.h"

namespace vx {

class TMessageLines {
public:
    // pLine as it goes out (with how many were left out before it), or "" when it is left out.
    // Not thread-safe: the core's lock guards it.
    std::string Line(const std::string& pLine,
                     std::chrono::steady_clock::time_point pNow = std::chrono::steady_clock::now());
    // A player's presses are all told; a flood's, kBurst at once and kPerSecond after that.
    static constexpr int kBurst = 20;
    static constexpr double kPerSecond = 4;

private:
    net::TLogLimit FLimit{std::chrono::seconds(1), kBurst, kPerSecond, "lines of messages"};
};

} // namespace vx
