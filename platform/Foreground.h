// The foreground seam: which program owns the window the player is using, told on each change
// from a thread of the watch's own, as that program's file name in lower case without its path
// ("demul.exe", "mame"); "" when no program can be named.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vx {

class TForegroundWatch {
public:
    virtual ~TForegroundWatch() = default; // stops the watching; no call comes after it returns
};

using TForegroundChanged = std::function<void(const std::string& pProgram)>;

// Nothing where the desktop lets no program read the foreground window (Wayland, no display).
// The first call tells the program in the foreground at the start.
std::unique_ptr<TForegroundWatch> WatchForeground(TForegroundChanged pChanged);

// A program's file name as the watch tells it: its last path component, in lower case.
std::string ProgramFileName(const std::string& pPath);

} // namespace vx
