// The foreground seam: which program owns the window the player is using, told on each change
// from a thread of the watch's own: the path of that program's file as the desktop names it
// ("/usr/games/mame", "C:\Games\demul.exe" for a Windows program under Wine, a bare name where
// the window names no process), and the application the window says it belongs to (a Wayland
// window's app id, an X window's class); each "" where it cannot be named.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "DesktopSession.h"

namespace vx {

class TForegroundWatch {
public:
    virtual ~TForegroundWatch() = default; // stops the watching; no call comes after it returns
};

struct TForegroundWindow {
    std::string Program;
    std::string App;
    bool operator==(const TForegroundWindow&) const = default;
};
using TForegroundChanged = std::function<void(const TForegroundWindow& pWindow)>;
// What the watch has to say of itself: how it knows the foreground, a display lost, found again
// (notes for the log); what this desktop keeps it from knowing (a limit, which the player is to
// hear of where he looks).
enum class TSaid { Note, Limit };
using TForegroundSays = std::function<void(const std::string& pLine, TSaid pKind)>;

// The watch pSession offers; nothing where the desktop lets no program read the foreground window
// (Wayland without XWayland or a window list). The first call tells the window in the foreground
// at the start, or none while there is no desktop to watch.
std::unique_ptr<TForegroundWatch> WatchForeground(const TDesktopSession& pSession,
                                                  TForegroundChanged pChanged, TForegroundSays pSays);

} // namespace vx
