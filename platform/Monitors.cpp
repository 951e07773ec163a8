#include "Monitors.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace vx {

TRect DesktopBounds(const std::vector<TMonitorInfo>& pMonitors) {
    if (pMonitors.empty()) return {0, 0, 1920, 1200};
    TRect r = pMonitors.front().Full;
    for (const auto& m : pMonitors) {
        r.Left = std::min(r.Left, m.Full.Left);
        r.Top = std::min(r.Top, m.Full.Top);
        r.Right = std::max(r.Right, m.Full.Right);
        r.Bottom = std::max(r.Bottom, m.Full.Bottom);
    }
    return r;
}

std::optional<std::pair<int, int>> EdidSizeMM(std::span<const uint8_t> pEdid) {
    constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (pEdid.size() < 128 || !std::equal(std::begin(kHeader), std::end(kHeader), pEdid.begin()))
        return std::nullopt;
    uint8_t sum = 0;
    for (size_t i = 0; i < 128; ++i)
        sum = static_cast<uint8_t>(sum + pEdid[i]);
    if (sum != 0) return std::nullopt;
    // A detailed timing (a non-zero pixel clock) gives the picture's size to the millimetre.
    if (pEdid[54] != 0 || pEdid[55] != 0) {
        const int width = pEdid[66] | ((pEdid[68] & 0xF0) << 4);
        const int height = pEdid[67] | ((pEdid[68] & 0x0F) << 8);
        if (width > 0 && height > 0) return std::pair{width, height};
    }
    // Otherwise the base block's centimetres; one of them 0 makes the other an aspect ratio.
    if (pEdid[21] > 0 && pEdid[22] > 0) return std::pair{pEdid[21] * 10, pEdid[22] * 10};
    return std::nullopt;
}

const TMonitorInfo* PrimaryMonitor(const std::vector<TMonitorInfo>& pMonitors) {
    for (const auto& m : pMonitors)
        if (m.Primary) return &m;
    return nullptr;
}

} // namespace vx
