// A compositor's list of windows, as far as the foreground seam needs it: the window activated
// now, told from the list's own events thread on each change, and once at the start. A list names
// the window's app id; its program where the list names the window's process, "" otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foreground.h"

namespace vx::wayland {

class TWindowList {
public:
    virtual ~TWindowList() = default; // stops the events thread; no call comes after it returns
};
using TActivatedChanged = std::function<void(const TForegroundWindow& pWindow)>;

// wlroots' list (sway, Hyprland, labwc, wayfire): app ids only. Nothing where the compositor
// named by pDisplay offers none.
std::unique_ptr<TWindowList> WatchWlrWindows(const std::string& pDisplay, TActivatedChanged pChanged);

// KDE Plasma's (KWin): app ids and processes, native and XWayland windows alike. KWin lists them
// only to programs whose desktop entry asks for it; nothing where it does not.
std::unique_ptr<TWindowList> WatchPlasmaWindows(const std::string& pDisplay, TActivatedChanged pChanged);

} // namespace vx::wayland
