// A thread of its own that answers a Wayland connection's events (dispatching them to their
// listeners) until it is stopped or the compositor goes, and the connection itself, closed last;
// it also runs a job at a time that any thread may set (an alarm).
#pragma once

#include <wayland-client.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vx::wayland {

class TEvents {
public:
    explicit TEvents(wl_display* pDisplay); // takes the connection over
    ~TEvents();                             // stops the thread, then closes the connection
    TEvents(const TEvents&) = delete;
    TEvents& operator=(const TEvents&) = delete;

    wl_display* Display() const { return FDisplay; }
    // pGone runs on the thread once the compositor has gone (not at a stop); pAlarm, on the
    // thread, each time an alarm set by Alarm comes.
    void Start(std::function<void()> pGone = {}, std::function<void()> pAlarm = {});
    // Any thread: the alarm comes once pAfter has passed from now, in place of any set before.
    void Alarm(std::chrono::nanoseconds pAfter);
    bool Running() const { return FThread.joinable(); }
    // Stops the thread: no listener runs after it returns. The destructor does so too.
    void Stop();

private:
    void Run(const std::function<void()>& pGone, const std::function<void()>& pAlarm);

    wl_display* FDisplay;
    int FWake;
    int FAlarm; // a timer
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// A T made on a connection of its own to the compositor pDisplay names, T(connection, pArgs...),
// which takes the connection over and is Usable() once it found there what it needs; nothing
// where the compositor cannot be reached or lacks it.
template <class T, class... TArgs>
std::unique_ptr<T> Connected(const std::string& pDisplay, TArgs&&... pArgs) {
    wl_display* display = wl_display_connect(pDisplay.c_str());
    if (!display) return nullptr;
    auto made = std::make_unique<T>(display, std::forward<TArgs>(pArgs)...);
    if (!made->Usable()) return nullptr;
    return made;
}

} // namespace vx::wayland
