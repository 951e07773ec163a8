// Which backend each seam has in a Windows session: the Win32 one, the only kind there is.
#include "WindowsSeams.h"
#include "WindowsMonitors.h"

namespace vx {

std::unique_ptr<TCrosshairWindows>
MakeCrosshairWindows(const TDesktopSession&, const std::vector<uint32_t>& pColours, std::string& pWhy) {
    return MakeWin32CrosshairWindows(pColours, pWhy);
}

std::unique_ptr<TForegroundWatch> WatchForeground(const TDesktopSession&, TForegroundChanged pChanged,
                                                  TForegroundSays) {
    return WatchWin32Foreground(std::move(pChanged));
}

std::unique_ptr<TMonitorWatch> WatchMonitors(const TDesktopSession&, std::function<void()> pChanged) {
    return WatchWin32Monitors(std::move(pChanged));
}

TMonitorSource MonitorSource(const TDesktopSession&) {
    return WindowsMonitors;
}

} // namespace vx
