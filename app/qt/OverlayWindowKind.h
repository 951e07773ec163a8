// What kind of window the overlay is, by the desktop the program runs in: where a window manager
// keeps a window above the others on request (X11, Windows), a managed one; under Wayland, where
// no native window may put itself above the others or refuse the focus, an X window of XWayland's
// that no window manager handles (override-redirect) and whose type is a notification's, which the
// compositor shows above every window, full-screen ones too, and never gives the focus; without
// XWayland, a plain window whose place the compositor decides.
#pragma once

#include <string>

#include "DesktopSession.h"

namespace vx {

enum class TOverlayWindowKind { Managed, AboveByItself, Plain };

// pPlatform: the toolkit's platform ("xcb", "wayland", "windows", "offscreen").
TOverlayWindowKind OverlayWindowKind(const TDesktopSession& pSession, const std::string& pPlatform);

// The toolkit's platform for this desktop. Under Wayland with XWayland it is to speak X, so that
// the overlay can be such a window, also where the user's environment asks the toolkit for
// Wayland (QT_QPA_PLATFORM=wayland, which many set for their other programs); where the X display
// cannot be opened (a DISPLAY left over from another session), Wayland. A platform that is no
// desktop (offscreen, vnc) stays.
struct TToolkitPlatform {
    std::string Platform; // what the toolkit is to be asked for; "" leaves its own choice
    std::string Note;     // what the log says of the choice; "" for nothing
    std::string Why;      // why the program cannot show its window here and ends; "" where it can
};
// pChosen: QT_QPA_PLATFORM, "" where unset; pXOpens: whether the X display DISPLAY names opens.
TToolkitPlatform ChooseToolkitPlatform(const TDesktopSession& pSession, const std::string& pChosen,
                                       bool pXOpens);

// What the log tells at start of a window the compositor decides for; "" for the other kinds.
std::string OverlayWindowNote(TOverlayWindowKind pKind);

} // namespace vx
