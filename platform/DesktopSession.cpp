#include "DesktopSession.h"

#include <cstdlib>

namespace vx {

TDesktopSession ThisSession() {
    TDesktopSession session;
#ifdef _WIN32
    session.Windows = true;
#else
    const auto named = [](const char* pName) {
        const char* value = std::getenv(pName);
        return std::string(value ? value : "");
    };
    session.XDisplay = named("DISPLAY");
    session.WaylandDisplay = named("WAYLAND_DISPLAY");
    session.Desktop = named("XDG_CURRENT_DESKTOP");
    session.SwaySocket = named("SWAYSOCK");
#endif
    return session;
}

} // namespace vx
