/*
 * Chooses the toolkit's platform from the session, the user's setting and whether the X display
 * opens, then the kind of window from the session and the platform in use. The two must agree:
 * under Wayland only "xcb" gives AboveByItself.
 */
#include "OverlayWindowKind.h"

namespace vx {

TOverlayWindowKind OverlayWindowKind(const TDesktopSession& pSession, const std::string& pPlatform) {
    if (!pSession.Wayland()) return TOverlayWindowKind::Managed;
    return pPlatform == "xcb" ? TOverlayWindowKind::AboveByItself : TOverlayWindowKind::Plain;
}

TToolkitPlatform ChooseToolkitPlatform(const TDesktopSession& pSession, const std::string& pChosen,
                                       bool pXOpens) {
    // Qt takes a list of platforms ("wayland;xcb") and Wayland's under more than one name
    // ("wayland-egl").
    const bool wayland = pChosen.starts_with("wayland");
    // "wayland;xcb" counts as Wayland, while "offscreen" or a list such as "xcb;wayland" returns
    // three empty strings and so stays as the user set it.
    if (pSession.Windows || !(pChosen.empty() || wayland || pChosen == "xcb")) return {};
    // On a plain X session an unset or "xcb" choice needs no override; "wayland" does, as no
    // compositor is there to answer it.
    if (pXOpens) return {pSession.Wayland() || wayland ? "xcb" : "", "", ""};
    const std::string display = "the X display " + pSession.XDisplay + " (DISPLAY) cannot be opened";
    if (pSession.Wayland())
        return {"wayland", pSession.XDisplay.empty() ? "" : "The overlay speaks Wayland: " + display, ""};
    if (pSession.XDisplay.empty())
        return {"", "",
                "there is no desktop here: neither DISPLAY nor WAYLAND_DISPLAY names one (VexlaronHeadless "
                "runs without one)"};
    return {"", "",
            display + ", and there is no Wayland compositor (WAYLAND_DISPLAY) to show the overlay on"};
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
