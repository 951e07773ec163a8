// The foreground program under X11: the window a window manager names in the root window's
// _NET_ACTIVE_WINDOW, its _NET_WM_PID and that process's /proc/<pid>/exe, or its WM_CLASS where
// it names no process (Xt programs). Changes arrive as PropertyNotify on the root window, and on
// the active window for a window that names its process late; the watch sleeps between them.
//
// The watch speaks xcb on a connection of its own: a window that goes between reading the active
// window and its properties answers with an error for that request alone, where Xlib would hand
// it to the process-wide error handler, and a display that goes away ends the connection, not the
// program. The watch then says so and connects again every few seconds, as it does from the start
// when there is no display yet (a service started before the desktop).
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "ProcessProgram.h"
#include "XSeams.h"
#include "XcbScreen.h"

namespace vx {

namespace {

// A window manager names no window for a moment while the focus moves from one to the next.
constexpr int kNoneLastsMs = 500;
constexpr int kReconnectMs = 3000;

// The session's display, or without one the first local display of this user's own (the desktop a
// service started before it later brings up).
std::string DisplayName(const std::string& pSession) {
    if (!pSession.empty()) return pSession;
    std::error_code ec;
    int lowest = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp/.X11-unix", ec)) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        if (name.size() < 2 || name[0] != 'X' ||
            name.find_first_not_of("0123456789", 1) != std::string::npos ||
            stat(entry.path().c_str(), &st) != 0 || st.st_uid != getuid())
            continue;
        const int n = std::atoi(name.c_str() + 1);
        if (lowest < 0 || n < lowest) lowest = n;
    }
    return lowest < 0 ? std::string() : ":" + std::to_string(lowest);
}

class TXForegroundWatch final : public TForegroundWatch {
public:
    TXForegroundWatch(std::string pDisplay, TForegroundChanged pChanged, TForegroundSays pSays)
        : FDisplay(std::move(pDisplay)), FChanged(std::move(pChanged)), FSays(std::move(pSays)),
          FWake(eventfd(0, EFD_CLOEXEC)) {
        FThread = std::thread([this] { Run(); });
    }
    ~TXForegroundWatch() override {
        FStop = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = write(FWake, &one, sizeof one);
        FThread.join();
        close(FWake);
    }

private:
    // A window property's bytes; empty where the window or the property is gone.
    std::string Property(xcb_window_t pWindow, xcb_atom_t pName, xcb_atom_t pType, uint32_t pLongs) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, pWindow, pName, pType, 0, pLongs), nullptr);
        std::string bytes;
        if (reply && reply->type == pType)
            bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return bytes;
    }

    uint32_t Cardinal(xcb_window_t pWindow, xcb_atom_t pName, xcb_atom_t pType) {
        const std::string bytes = Property(pWindow, pName, pType, 1);
        uint32_t value = 0;
        if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    }

    // The active window's properties are watched too, for a window that names its process late.
    TForegroundWindow Window() {
        const xcb_window_t active = Cardinal(FRoot, FActive, XCB_ATOM_WINDOW);
        if (active != FWatched && active) {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(FConnection, active, XCB_CW_EVENT_MASK, &mask);
        }
        FWatched = active;
        if (!active) return {};
        // WM_CLASS: the instance name, then the class, each ended by a NUL.
        const std::string wmClass = Property(active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64);
        const std::string instance = wmClass.substr(0, wmClass.find('\0'));
        const size_t classAt = std::min(wmClass.size(), instance.size() + 1);
        TForegroundWindow window{instance, wmClass.substr(classAt, wmClass.find('\0', classAt) - classAt)};
        if (const uint32_t pid = Cardinal(active, FPid, XCB_ATOM_CARDINAL))
            if (std::string path = ProcessProgram(pid); !path.empty()) window.Program = path;
        return window;
    }

    bool Matters(const xcb_generic_event_t* pEvent) const {
        if ((pEvent->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(pEvent);
        return e->window == FRoot
                   ? e->atom == FActive
                   : e->window == FWatched && (e->atom == FPid || e->atom == XCB_ATOM_WM_CLASS);
    }

    // Waits for the display or the stop; false on the stop.
    bool Wait(int pTimeoutMs) {
        pollfd fds[2] = {{FConnection ? xcb_get_file_descriptor(FConnection) : -1, POLLIN, 0},
                         {FWake, POLLIN, 0}};
        poll(fds, 2, pTimeoutMs);
        return !FStop;
    }

    bool Connect(const std::string& pDisplay) {
        std::string why;
        const TXcbScreen x = pDisplay.empty() ? TXcbScreen{} : ConnectXcb(pDisplay.c_str(), why);
        if (!x.Connection) return false;
        FConnection = x.Connection;
        FRoot = x.Screen->root;
        FActive = InternAtom(FConnection, "_NET_ACTIVE_WINDOW");
        FPid = InternAtom(FConnection, "_NET_WM_PID");
        FWatched = XCB_WINDOW_NONE;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(FConnection);
        return true;
    }

    void Run() {
        TForegroundWindow last;
        bool told = false, saidAbsent = false;
        while (!FStop) {
            const std::string display = DisplayName(FDisplay);
            if (!Connect(display)) {
                if (!told) FChanged(last);
                told = true;
                if (!saidAbsent)
                    FSays(display.empty()
                              ? "The foreground program cannot be watched yet: there is no X display; "
                                "trying again every few seconds"
                              : "The foreground program cannot be watched yet: X display " + display +
                                    " does not answer; trying again every few seconds",
                          TSaid::Note);
                saidAbsent = true;
                if (!Wait(kReconnectMs)) break;
                continue;
            }
            if (saidAbsent) FSays("The foreground program is watched on X display " + display, TSaid::Note);
            saidAbsent = false;
            Watch(last, told);
            xcb_disconnect(FConnection);
            FConnection = nullptr;
            if (FStop) break;
            FSays("The foreground watch lost X display " + display + "; trying again every few seconds",
                  TSaid::Note);
            saidAbsent = true;
            if (last != TForegroundWindow{}) FChanged(last = {});
        }
    }

    // Until the display goes or the stop. No program in the foreground is told only once it has
    // lasted a moment; otherwise the watch waits for events and nothing else. xcb keeps events
    // that came with a reply in its own queue, where poll() cannot see them: the queue is drained
    // before every wait.
    void Watch(TForegroundWindow& pLast, bool& pTold) {
        using TClock = std::chrono::steady_clock;
        TClock::time_point noneSince{}; // the epoch while a program is named
        bool check = true;
        while (!FStop && !xcb_connection_has_error(FConnection)) {
            if (check) {
                check = false;
                const TForegroundWindow now = Window();
                const TForegroundWindow none;
                if (now == none && pLast != none) {
                    if (noneSince == TClock::time_point{}) noneSince = TClock::now();
                } else {
                    noneSince = {};
                    if (now != pLast || !pTold) FChanged(pLast = now);
                    pTold = true;
                }
            }
            xcb_generic_event_t* e = xcb_poll_for_queued_event(FConnection);
            if (!e) {
                int timeout = -1;
                if (noneSince != TClock::time_point{}) {
                    const auto left = std::chrono::milliseconds(kNoneLastsMs) - (TClock::now() - noneSince);
                    timeout = static_cast<int>(std::max<long long>(
                        0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
                    if (timeout == 0) {
                        noneSince = {};
                        FChanged(pLast = {});
                        continue;
                    }
                }
                if (!Wait(timeout)) return;
                e = xcb_poll_for_event(FConnection);
                if (!e && noneSince != TClock::time_point{}) check = true;
            }
            for (; e; e = xcb_poll_for_event(FConnection)) {
                check = check || Matters(e);
                std::free(e);
            }
        }
    }

    const std::string FDisplay;
    TForegroundChanged FChanged;
    TForegroundSays FSays;
    int FWake;
    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = XCB_WINDOW_NONE, FWatched = XCB_WINDOW_NONE;
    xcb_atom_t FActive = XCB_ATOM_NONE, FPid = XCB_ATOM_NONE;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace

std::unique_ptr<TForegroundWatch> WatchXForeground(const std::string& pDisplay, TForegroundChanged pChanged,
                                                   TForegroundSays pSays) {
    return std::make_unique<TXForegroundWatch>(pDisplay, std::move(pChanged), std::move(pSays));
}

} // namespace vx
