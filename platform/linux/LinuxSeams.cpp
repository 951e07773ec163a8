// Which backend each seam has in a Linux session: X11's where there is an X server, and under
// Wayland what the compositor lets a program do (XWayland's X server reaches X programs only; the
// layer shell, where there is one, places surfaces above every window).
#include "WaylandSeams.h"
#include "XDisplay.h"
#include "XSeams.h"

namespace vx {

std::unique_ptr<TCrosshairWindows> MakeCrosshairWindows(const TDesktopSession& pSession,
                                                        const std::vector<uint32_t>& pColours,
                                                        std::string& pWhy) {
    if (pSession.Wayland()) return MakeWaylandCrosshairWindows(pSession.WaylandDisplay, pColours, pWhy);
    if (pSession.XDisplay.empty()) {
        pWhy = "no X display";
        return nullptr;
    }
    return MakeXCrosshairWindows(pSession.XDisplay, pColours, pWhy);
}

// Under Wayland a compositor's window list (wlroots', KDE Plasma's) names every window's app id
// and the one activated, and says so itself. Without one, the X server (XWayland) sees its own
// clients' windows only, and the compositor's window manager names one of them active while it has
// the focus, none while a native Wayland window has it: X programs (Wine's and Proton's games,
// SDL's, MAME) are still named, every other program is none. Without XWayland nothing is named at
// all. Without any display the X watch waits for the user's first one (a service started before
// the desktop).
std::unique_ptr<TForegroundWatch> WatchForeground(const TDesktopSession& pSession,
                                                  TForegroundChanged pChanged, TForegroundSays pSays) {
    if (pSession.Wayland()) {
        if (auto list = WatchWaylandForeground(pSession.WaylandDisplay, pSession.XDisplay, pChanged, pSays))
            return list;
        // KDE Plasma lists its windows only to the programs its desktop entries grant it to.
        if (pSays && pSession.Desktop.find("KDE") != std::string::npos)
            pSays(
                "KDE Plasma lists its windows only to a program whose desktop entry asks for them, named by "
                "the path it runs from: the package's entries do so for the programs it installs",
                TSaid::Limit);
        if (pSession.XDisplay.empty()) return nullptr;
        if (pSays)
            pSays("Under Wayland the program in the foreground is known for X programs only (through "
                  "XWayland): a native Wayland window counts as none, and profiles follow X programs and "
                  "the emulator's game",
                  TSaid::Limit);
    }
    return WatchXForeground(pSession.XDisplay, std::move(pChanged), std::move(pSays));
}

// X11's RandR where there is an X server (XWayland's follows the compositor's layout), else the
// compositor's own outputs.
std::unique_ptr<TMonitorWatch> WatchMonitors(const TDesktopSession& pSession,
                                             std::function<void()> pChanged) {
    if (!pSession.XDisplay.empty()) return WatchXMonitors(pSession.XDisplay, std::move(pChanged));
    if (pSession.Wayland()) return WatchWaylandMonitors(pSession.WaylandDisplay, std::move(pChanged));
    return nullptr;
}

TMonitorSource MonitorSource(const TDesktopSession& pSession) {
    if (pSession.XDisplay.empty() && pSession.Wayland())
        return [display = pSession.WaylandDisplay] { return WaylandMonitors(display); };
    return [display = pSession.XDisplay] { return XMonitors(display); };
}

} // namespace vx
