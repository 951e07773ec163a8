#include "Monitors.h"

#include <mutex>

namespace vx {

namespace {
std::mutex gLock;
TMonitorSource gSource;
} // namespace

void InstallMonitorSource(TMonitorSource pSource) {
    std::lock_guard guard(gLock);
    gSource = std::move(pSource);
}

std::vector<TMonitorInfo> ListMonitors() {
    TMonitorSource source;
    {
        std::lock_guard guard(gLock);
        source = gSource;
    }
    return source ? source() : std::vector<TMonitorInfo>{};
}

const TMonitorInfo* PrimaryMonitor(const std::vector<TMonitorInfo>& pMonitors) {
    for (const auto& m : pMonitors)
        if (m.Primary) return &m;
    return nullptr;
}

} // namespace vx
