// The foreground program under X11: the window a window manager names in the root window's
// _NET_ACTIVE_WINDOW, its _NET_WM_PID and that process's /proc/<pid>/exe, or its WM_CLASS where
// it names no process (Xt programs). Changes arrive as PropertyNotify on the root window, and the
// foreground is read again twice a second besides, for a window that names its process late.
//
// The watch speaks xcb on a connection of its own: a window that goes between reading the active
// window and its properties answers with an error for that request alone, where Xlib would hand
// it to the process-wide error handler, and a display that goes away ends the watch, not the
// program.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Foreground.h"
#include "XcbScreen.h"

namespace vx {

namespace {

constexpr int kRecheckMs = 500;

xcb_atom_t InternAtom(xcb_connection_t* pConnection, const char* pName) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        pConnection, xcb_intern_atom(pConnection, 0, static_cast<uint16_t>(std::strlen(pName)), pName),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The program a process runs. A Windows program under Wine runs in Wine's loader, which names the
// Windows program as the process's first argument ("C:\\Games\\demul.exe"): that is the program
// a player knows, and its name is told.
std::string ProcessProgram(uint32_t pPid) {
    const std::string proc = "/proc/" + std::to_string(pPid);
    std::error_code ec;
    const std::string exe = ProgramFileName(std::filesystem::read_symlink(proc + "/exe", ec).string());
    if (ec) return {};
    if (exe.rfind("wine", 0) == 0) {
        std::ifstream cmdline(proc + "/cmdline", std::ios::binary);
        std::string first;
        if (std::getline(cmdline, first, '\0') && !first.empty()) return ProgramFileName(first);
    }
    return exe;
}

class TXForegroundWatch final : public TForegroundWatch {
public:
    TXForegroundWatch(xcb_connection_t* pConnection, xcb_window_t pRoot, TForegroundChanged pChanged)
        : FConnection(pConnection), FRoot(pRoot), FChanged(std::move(pChanged)),
          FWake(eventfd(0, EFD_CLOEXEC)) {
        FActive = InternAtom(FConnection, "_NET_ACTIVE_WINDOW");
        FPid = InternAtom(FConnection, "_NET_WM_PID");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(FConnection);
        FThread = std::thread([this] { Run(); });
    }
    ~TXForegroundWatch() override {
        FStop = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = write(FWake, &one, sizeof one);
        FThread.join();
        close(FWake);
        xcb_disconnect(FConnection);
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

    std::string Program() {
        const xcb_window_t active = Cardinal(FRoot, FActive, XCB_ATOM_WINDOW);
        if (!active) return {};
        if (const uint32_t pid = Cardinal(active, FPid, XCB_ATOM_CARDINAL))
            if (std::string name = ProcessProgram(pid); !name.empty()) return name;
        // WM_CLASS: the instance name, then the class, each ended by a NUL.
        const std::string wmClass = Property(active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64);
        return ProgramFileName(wmClass.substr(0, wmClass.find('\0')));
    }

    // A window manager names no window for a moment while the focus moves from one to the next:
    // no program in the foreground is told only once it has lasted a recheck.
    void Run() {
        using TClock = std::chrono::steady_clock;
        std::string last = Program();
        FChanged(last);
        TClock::time_point noneSince{}; // the epoch while a program is named
        pollfd fds[2] = {{xcb_get_file_descriptor(FConnection), POLLIN, 0}, {FWake, POLLIN, 0}};
        while (!FStop && !xcb_connection_has_error(FConnection)) {
            if (poll(fds, 2, kRecheckMs) < 0) continue;
            while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection))
                std::free(e);
            if (FStop) break;
            const std::string now = Program();
            if (now.empty() && !last.empty()) {
                if (noneSince == TClock::time_point{}) noneSince = TClock::now();
                if (TClock::now() - noneSince < std::chrono::milliseconds(kRecheckMs)) continue;
            }
            noneSince = {};
            if (now != last) FChanged(last = now);
        }
    }

    xcb_connection_t* FConnection;
    xcb_window_t FRoot;
    TForegroundChanged FChanged;
    int FWake;
    xcb_atom_t FActive = XCB_ATOM_NONE, FPid = XCB_ATOM_NONE;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace

// Under Wayland the X server (Xwayland) sees only its own clients' windows: what it would name as
// active is not what the player sees, so no program is named at all.
std::unique_ptr<TForegroundWatch> WatchForeground(TForegroundChanged pChanged) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display || (wayland && *wayland)) return nullptr;
    std::string why;
    const TXcbScreen x = ConnectXcb(display, why);
    if (!x.Connection) return nullptr;
    return std::make_unique<TXForegroundWatch>(x.Connection, x.Screen->root, std::move(pChanged));
}

} // namespace vx
