#include "OverlayWindowKind.h"

namespace vx {

TOverlayWindowKind OverlayWindowKind(const TDesktopSession& pSession, const std::string& pPlatform) {
    if (!pSession.Wayland()) return TOverlayWindowKind::Managed;
    return pPlatform == "xcb" ? TOverlayWindowKind::AboveByItself : TOverlayWindowKind::Plain;
}

bool OverlayWantsXWayland(const TDesktopSession& pSession, const std::string& pPlatformChosen) {
    // Qt takes a list of platforms ("wayland;xcb") and Wayland's under more than one name
    // ("wayland-egl").
    return pSession.Wayland() && !pSession.XDisplay.empty() &&
           (pPlatformChosen.empty() || pPlatformChosen.starts_with("wayland"));
}

std::string OverlayWindowNote(TOverlayWindowKind pKind) {
    if (pKind != TOverlayWindowKind::Plain) return {};
    return "Under this Wayland desktop without XWayland the overlay is a plain window: the compositor "
           "decides "
           "whether it stands above the game, and it may take the focus while it shows. With XWayland it "
           "stays "
           "above every window and never takes the focus";
}

} // namespace vx
