// The monitors under a Wayland compositor, for a program without a toolkit of its own (the
// headless one) where there is no XWayland to ask: the compositor's outputs as WaylandOutputs.h
// reads them. Wayland names no primary output: the one at the layout's corner is it, else the
// first. Desktop pixels start at the primary's corner, as under X11.
#include <algorithm>
#include <string>
#include <vector>

#include "WaylandEvents.h"
#include "WaylandOutputs.h"
#include "WaylandSeams.h"

namespace vx {

namespace {

std::vector<TMonitorInfo> MonitorsOf(const wayland::TOutputs& pOutputs) {
    std::vector<TMonitorInfo> list;
    for (const wayland::TOutputPlace& o : pOutputs.Places())
        list.push_back({o.Rect, o.Rect, false, o.WidthMM, o.HeightMM});
    if (list.empty()) return list;
    const auto corner = std::find_if(
        list.begin(), list.end(), [](const TMonitorInfo& m) { return m.Full.Left == 0 && m.Full.Top == 0; });
    TMonitorInfo& primary = corner != list.end() ? *corner : list.front();
    primary.Primary = true;
    const TRect origin = primary.Full;
    for (TMonitorInfo& m : list)
        for (TRect* r : {&m.Full, &m.WorkArea})
            *r = {r->Left - origin.Left, r->Top - origin.Top, r->Right - origin.Left, r->Bottom - origin.Top};
    return list;
}

class TWaylandMonitorWatch final : public TMonitorWatch {
public:
    TWaylandMonitorWatch(wl_display* pDisplay, std::function<void()> pChanged)
        : FEvents(pDisplay), FOutputs(pDisplay, std::move(pChanged)) {
        FEvents.Start();
    }
    ~TWaylandMonitorWatch() override { FEvents.Stop(); }

private:
    wayland::TEvents FEvents; // first made, last gone: the connection outlives its proxies
    wayland::TOutputs FOutputs;
};

} // namespace

std::vector<TMonitorInfo> WaylandMonitors(const std::string& pDisplay) {
    wl_display* display = wl_display_connect(pDisplay.c_str());
    if (!display) return {};
    std::vector<TMonitorInfo> list = MonitorsOf(wayland::TOutputs(display));
    wl_display_disconnect(display);
    return list;
}

std::unique_ptr<TMonitorWatch> WatchWaylandMonitors(const std::string& pDisplay,
                                                    std::function<void()> pChanged) {
    wl_display* display = wl_display_connect(pDisplay.c_str());
    if (!display) return nullptr;
    return std::make_unique<TWaylandMonitorWatch>(display, std::move(pChanged));
}

} // namespace vx
