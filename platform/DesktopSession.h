// The desktop session the program runs in, as it is when the program starts: what each seam's
// backend is chosen by (an X server, a Wayland compositor, Windows), so that a new kind of desktop
// is one more choice beside the others rather than a test inside another backend.
#pragma once

#include <string>

namespace vx {

struct TDesktopSession {
    bool Windows = false;
    std::string XDisplay;       // the X server's name (XWayland's under Wayland); "" for none
    std::string WaylandDisplay; // the compositor's socket; "" outside Wayland
    std::string Desktop;        // the desktop's names ("KDE", "GNOME", "sway:wlroots"); "" for none
    std::string SwaySocket;     // sway's IPC socket; "" outside sway
    bool Wayland() const { return !WaylandDisplay.empty(); }
};

// From the environment: DISPLAY, WAYLAND_DISPLAY, XDG_CURRENT_DESKTOP and SWAYSOCK on Linux.
TDesktopSession ThisSession();

} // namespace vx
