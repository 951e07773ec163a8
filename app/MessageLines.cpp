#include "MessageLines.h"

namespace vx {

std::string TMessageLines::Line(const std::string& pLine, std::chrono::steady_clock::time_point pNow) {
    // One key for all of them: the overall rate is the limit.
    return FLimit.Line("message", pLine, kBurst, pNow);
}

} // namespace vx
