// What the core asks of the outer layers: replies to clients and changes to the overlay. Each
// request does nothing until a layer supplies it; the core calls them under VarsLock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vx {

struct TShellRequests {
    std::function<void(const std::string&)> WriteWebSockMsg; // to every client; runs on the calling thread
    std::function<void(uint64_t, const std::string&)> WriteWebSockMsgTo; // to one client, by its id
    std::function<void(const std::string&)> AddLogLine;                  // posted to the UI thread
    // A message's own line ("down screen 3"): one a message, however fast they come. Without it
    // they go to AddLogLine too.
    std::function<void(const std::string&)> AddMessageLine;
    std::function<void()> Repaint;     // posted
    std::function<void()> ShowOverlay; // posted
    std::function<void()> HideOverlay; // posted
    std::function<void()> AimChanged;  // a gun's aim or its validity changed; runs on the calling thread
    // What the shown overlay draws changed (an aim, the count, a player, the settings); runs on
    // the calling thread and must not wait.
    std::function<void()> OverlayChanged;
};

} // namespace vx
