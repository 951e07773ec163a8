#include "DesktopInput.h"

#include <chrono>

namespace vx {

uint32_t SteadyTickCount() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; unsigned
    // subtraction of two ticks still gives the right interval across one wrap.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace vx
