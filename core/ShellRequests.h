// What the core asks of the outer layers: replies to clients and changes to the overlay. Each
// request does nothing until a layer supplies it. Callers hold VarsLock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vx {

struct TShellRequests {
    std::function<void(const std::string&)> WriteWebSockMsg; // to every client; runs on the calling thread
    std::function<void(uint64_t, const std::string&)> WriteWebSockMsgTo; // to one client, by its id
    std::function<void(const std::string&)> AddLogLine;                  // posted to the UI thread
    std::function<void()> Repaint;                                       // posted
    std::function<void()> ShowOverlay;                                   // posted
    std::function<void()> HideOverlay;                                   // posted
    std::function<void()> AimChanged; // a gun's aim or its validity changed; runs on the calling thread
    // What the shown overlay draws changed (an aim, the count, a player, the settings); runs on
    // the calling thread and must not wait.
    std::function<void()> OverlayChanged;
};

// The layers fill their own members; install and remove them under VarsLock.
TShellRequests& ShellRequests();

void WriteWebSockMsg(const std::string& pMsg);
void WriteWebSockMsgTo(uint64_t pClient, const std::string& pMsg);
void AddLogLine(const std::string& pText);
void RequestRepaint();
// Show and hide change OverlayShowing before they return, so the rest of the message being
// handled already sees the new state; the window work itself is posted.
void RequestShowOverlay();
void RequestHideOverlay();
// Only while the crosshair is on: nothing else follows the aim while the overlay is hidden.
void RequestAimChanged();
// While the overlay shows; nothing while it is hidden. The overlay then draws what changed: it
// wakes for nothing else.
void RequestOverlayUpdate();

} // namespace vx
