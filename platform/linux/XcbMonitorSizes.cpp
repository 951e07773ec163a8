#include "XcbMonitorSizes.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "XcbScreen.h"

namespace vx {

std::vector<TMonitorInfo> XcbMonitorSizes(const std::string& pDisplay) {
    if (pDisplay.empty()) return {};
    std::string why;
    const TXcbScreen x = ConnectXcb(pDisplay.c_str(), why);
    if (!x.Connection) return {};
    std::vector<TMonitorInfo> list = XcbMonitors(x);
    xcb_disconnect(x.Connection);
    return list;
}

std::vector<TMonitorInfo> XcbMonitors(const TXcbScreen& pX) {
    std::vector<TMonitorInfo> list;
    const auto reply = [](auto* pReply) {
        return std::unique_ptr<std::remove_pointer_t<decltype(pReply)>, decltype(&std::free)>(pReply,
                                                                                              &std::free);
    };
    if (const auto monitors = reply(xcb_randr_get_monitors_reply(
            pX.Connection, xcb_randr_get_monitors(pX.Connection, pX.Screen->root, 1), nullptr))) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t* m = it.data;
            const TRect r{m->x, m->y, m->x + m->width, m->y + m->height};
            TMonitorInfo info{r, r, m->primary != 0, static_cast<int>(m->width_in_millimeters),
                              static_cast<int>(m->height_in_millimeters)};
            // A monitor set up by hand (xrandr --setmonitor) carries the size it was given. The
            // X server's own monitor, one an output makes, has its output's size, or one made up
            // from the dots per inch where the output reports none: that output's own is taken.
            const bool given = !m->automatic && info.WidthMM > 0 && info.HeightMM > 0;
            if (!given && xcb_randr_monitor_info_outputs_length(m) > 0) {
                info.WidthMM = info.HeightMM = 0;
                const xcb_randr_output_t output = xcb_randr_monitor_info_outputs(m)[0];
                if (const auto o = reply(xcb_randr_get_output_info_reply(
                        pX.Connection, xcb_randr_get_output_info(pX.Connection, output, XCB_CURRENT_TIME),
                        nullptr))) {
                    info.WidthMM = static_cast<int>(o->mm_width);
                    info.HeightMM = static_cast<int>(o->mm_height);
                }
            }
            list.push_back(info);
        }
    }
    return list;
}

} // namespace vx
