// The window in the foreground under Wayland, from the compositor's window list. wlroots' list
// (zwlr_foreign_toplevel_manager_v1, version 1: sway, Hyprland, labwc, wayfire) names each
// window's app id and says which one is activated, native Wayland windows and XWayland's alike,
// but names no process: for an X window, XWayland's own watch (the X one) names the program, and
// the two are told together where the window list's app id is the X window's class. KDE Plasma's
// list (PlasmaWindows.cpp) names the process too.
//
// wlroots' protocol's two interfaces are described here for libwayland-client from the protocol's
// published description, as its scanner would generate them (Debian ships no file of it).
#include <wayland-client.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "WaylandEvents.h"
#include "WaylandSeams.h"
#include "WindowLists.h"
#include "XSeams.h"

extern "C" {
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
extern const wl_interface zwlr_foreign_toplevel_manager_v1_interface;
extern const wl_interface zwlr_foreign_toplevel_handle_v1_interface;
}

namespace {

const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* const kToplevelTypes[] = {&zwlr_foreign_toplevel_handle_v1_interface};
const wl_interface* const kOutputTypes[] = {&wl_output_interface};

const wl_message kManagerRequests[] = {{"stop", "", const_cast<const wl_interface**>(kNoTypes)}};
const wl_message kManagerEvents[] = {
    {"toplevel", "n", const_cast<const wl_interface**>(kToplevelTypes)},
    {"finished", "", const_cast<const wl_interface**>(kNoTypes)},
};
// The requests in the protocol's order; only destroy (7) is sent.
const wl_message kHandleRequests[] = {
    {"set_maximized", "", const_cast<const wl_interface**>(kNoTypes)},
    {"unset_maximized", "", const_cast<const wl_interface**>(kNoTypes)},
    {"set_minimized", "", const_cast<const wl_interface**>(kNoTypes)},
    {"unset_minimized", "", const_cast<const wl_interface**>(kNoTypes)},
    {"activate", "o", const_cast<const wl_interface**>(kNoTypes)},
    {"close", "", const_cast<const wl_interface**>(kNoTypes)},
    {"set_rectangle", "oiiii", const_cast<const wl_interface**>(kNoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_message kHandleEvents[] = {
    {"title", "s", const_cast<const wl_interface**>(kNoTypes)},
    {"app_id", "s", const_cast<const wl_interface**>(kNoTypes)},
    {"output_enter", "o", const_cast<const wl_interface**>(kOutputTypes)},
    {"output_leave", "o", const_cast<const wl_interface**>(kOutputTypes)},
    {"state", "a", const_cast<const wl_interface**>(kNoTypes)},
    {"done", "", const_cast<const wl_interface**>(kNoTypes)},
    {"closed", "", const_cast<const wl_interface**>(kNoTypes)},
};
constexpr uint32_t kHandleDestroy = 7;
constexpr uint32_t kStateActivated = 2;

} // namespace

extern "C" {
const wl_interface zwlr_foreign_toplevel_manager_v1_interface = {
    "zwlr_foreign_toplevel_manager_v1", 1, 1, kManagerRequests, 2, kManagerEvents};
const wl_interface zwlr_foreign_toplevel_handle_v1_interface = {
    "zwlr_foreign_toplevel_handle_v1", 1, 8, kHandleRequests, 7, kHandleEvents};
}

namespace vx {

namespace {

std::string Lower(std::string pText) {
    std::transform(pText.begin(), pText.end(), pText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return pText;
}

// wlroots' window list: the app id of the activated window, "" while none is.
class TWlrWindows final : public wayland::TWindowList {
public:
    using TChanged = wayland::TActivatedChanged;

    // Nothing comes of it where the compositor has no window list (Usable() is false).
    TWlrWindows(wl_display* pDisplay, TChanged pChanged)
        : FEvents(pDisplay), FDisplay(pDisplay), FChanged(std::move(pChanged)) {
        wl_registry* registry = wl_display_get_registry(FDisplay);
        wl_registry_add_listener(registry, &kRegistryListener, this);
        wl_display_roundtrip(FDisplay);
        wl_registry_destroy(registry);
        if (!FManager) return;
        // The windows there are now, each with its app id and state.
        wl_display_roundtrip(FDisplay);
        Tell();
        // The compositor gone, no window is known any more.
        FEvents.Start([this] {
            if (!FLast.empty()) FChanged({"", FLast = ""});
        });
    }
    ~TWlrWindows() override {
        FEvents.Stop();
        for (THandle& h : FHandles)
            wl_proxy_marshal_flags(h.Proxy, kHandleDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        if (FManager) wl_proxy_destroy(FManager);
    }
    bool Usable() const { return FEvents.Running(); }

private:
    struct THandle {
        wl_proxy* Proxy = nullptr;
        TWlrWindows* Owner = nullptr;
        std::string App, PendingApp;
        bool Activated = false, PendingActivated = false;
    };

    void Tell() {
        std::string app;
        for (const THandle& h : FHandles)
            if (h.Activated) app = h.App;
        if (app == FLast && FTold) return;
        FTold = true;
        FChanged({"", FLast = app});
    }

    static void Global(void* pData, wl_registry* pRegistry, uint32_t pName, const char* pInterface,
                       uint32_t) {
        auto& self = *static_cast<TWlrWindows*>(pData);
        if (std::strcmp(pInterface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0 || self.FManager)
            return;
        self.FManager = static_cast<wl_proxy*>(
            wl_registry_bind(pRegistry, pName, &zwlr_foreign_toplevel_manager_v1_interface, 1));
        wl_proxy_add_listener(self.FManager, reinterpret_cast<void (**)(void)>(&self.FManagerListener),
                              &self);
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}

    static void Toplevel(void* pData, wl_proxy*, wl_proxy* pHandle) {
        auto& self = *static_cast<TWlrWindows*>(pData);
        THandle& h = self.FHandles.emplace_back();
        h.Proxy = pHandle;
        h.Owner = &self;
        wl_proxy_add_listener(pHandle, reinterpret_cast<void (**)(void)>(&self.FHandleListener), &h);
    }
    static void Finished(void* pData, wl_proxy*) {
        auto& self = *static_cast<TWlrWindows*>(pData);
        wl_proxy_destroy(self.FManager);
        self.FManager = nullptr;
    }

    static void Title(void*, wl_proxy*, const char*) {}
    static void AppId(void* pData, wl_proxy*, const char* pApp) {
        static_cast<THandle*>(pData)->PendingApp = pApp;
    }
    static void OutputEnter(void*, wl_proxy*, wl_proxy*) {}
    static void OutputLeave(void*, wl_proxy*, wl_proxy*) {}
    static void State(void* pData, wl_proxy*, wl_array* pStates) {
        auto& h = *static_cast<THandle*>(pData);
        h.PendingActivated = false;
        const auto* states = static_cast<const uint32_t*>(pStates->data);
        for (size_t i = 0; i < pStates->size / sizeof(uint32_t); ++i)
            h.PendingActivated = h.PendingActivated || states[i] == kStateActivated;
    }
    static void Done(void* pData, wl_proxy*) {
        auto& h = *static_cast<THandle*>(pData);
        h.App = h.PendingApp;
        h.Activated = h.PendingActivated;
        // Before the first roundtrip ends the start tells all at once.
        if (h.Owner->FEvents.Running()) h.Owner->Tell();
    }
    static void Closed(void* pData, wl_proxy*) {
        auto& h = *static_cast<THandle*>(pData);
        TWlrWindows& self = *h.Owner;
        wl_proxy_marshal_flags(h.Proxy, kHandleDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        self.FHandles.remove_if([&](const THandle& other) { return &other == &h; });
        if (self.FEvents.Running()) self.Tell();
    }

    static constexpr wl_registry_listener kRegistryListener{Global, GlobalRemove};
    // The event handlers in the protocol's order, as libwayland calls them.
    struct {
        void (*toplevel)(void*, wl_proxy*, wl_proxy*);
        void (*finished)(void*, wl_proxy*);
    } FManagerListener{Toplevel, Finished};
    struct {
        void (*title)(void*, wl_proxy*, const char*);
        void (*app_id)(void*, wl_proxy*, const char*);
        void (*output_enter)(void*, wl_proxy*, wl_proxy*);
        void (*output_leave)(void*, wl_proxy*, wl_proxy*);
        void (*state)(void*, wl_proxy*, wl_array*);
        void (*done)(void*, wl_proxy*);
        void (*closed)(void*, wl_proxy*);
    } FHandleListener{Title, AppId, OutputEnter, OutputLeave, State, Done, Closed};

    wayland::TEvents FEvents; // first made, last gone: the connection outlives every proxy
    wl_display* FDisplay;
    TChanged FChanged;
    wl_proxy* FManager = nullptr;
    std::list<THandle> FHandles; // a list: each handle's listener holds its place
    std::string FLast;
    bool FTold = false;
};

// The window list's window with XWayland's program, told once both have settled: where the list
// names no program, an X window's is named where its class is the app id the list gives it.
class TWaylandForeground final : public TForegroundWatch {
public:
    explicit TWaylandForeground(TForegroundChanged pChanged) : FChanged(std::move(pChanged)) {
        FThread = std::thread([this] { Run(); });
    }
    ~TWaylandForeground() override {
        // The watches first: no call reaches this object once they are gone.
        FX.reset();
        FList.reset();
        {
            std::lock_guard guard(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

    void Watch(std::unique_ptr<wayland::TWindowList> pList, std::unique_ptr<TForegroundWatch> pX) {
        FList = std::move(pList);
        FX = std::move(pX);
    }
    void ListSays(const TForegroundWindow& pWindow) {
        std::lock_guard guard(FLock);
        FListWindow = pWindow;
        Changed();
    }
    void XSays(const TForegroundWindow& pWindow) {
        std::lock_guard guard(FLock);
        FXWindow = pWindow;
        Changed();
    }

private:
    static constexpr auto kSettle = std::chrono::milliseconds(150);

    void Changed() {
        FDue = std::chrono::steady_clock::now() + kSettle;
        FPending = true;
        FWake.notify_all();
    }

    void Run() {
        std::unique_lock guard(FLock);
        bool told = false;
        TForegroundWindow last;
        while (!FStop) {
            if (!FPending) {
                FWake.wait(guard);
                continue;
            }
            if (FWake.wait_until(guard, FDue) != std::cv_status::timeout ||
                std::chrono::steady_clock::now() < FDue)
                continue;
            FPending = false;
            const std::string& app = FListWindow.App;
            const bool same = !app.empty() && Lower(app) == Lower(FXWindow.App);
            const TForegroundWindow now{!FListWindow.Program.empty() ? FListWindow.Program
                                        : same                       ? FXWindow.Program
                                                                     : std::string(),
                                        app};
            if (told && now == last) continue;
            told = true;
            last = now;
            guard.unlock();
            FChanged(now);
            guard.lock();
        }
    }

    TForegroundChanged FChanged;
    std::mutex FLock;
    std::condition_variable FWake;
    TForegroundWindow FListWindow, FXWindow;
    bool FPending = false, FStop = false;
    std::chrono::steady_clock::time_point FDue{};
    std::thread FThread;
    std::unique_ptr<wayland::TWindowList> FList;
    std::unique_ptr<TForegroundWatch> FX;
};

} // namespace

namespace wayland {

std::unique_ptr<TWindowList> WatchWlrWindows(const std::string& pDisplay, TActivatedChanged pChanged) {
    return Connected<TWlrWindows>(pDisplay, std::move(pChanged));
}

} // namespace wayland

std::unique_ptr<TForegroundWatch> WatchWaylandForeground(const std::string& pDisplay,
                                                         const std::string& pXDisplay,
                                                         TForegroundChanged pChanged, TForegroundSays pSays) {
    auto watch = std::make_unique<TWaylandForeground>(std::move(pChanged));
    TWaylandForeground* merged = watch.get();
    const auto listSays = [merged](const TForegroundWindow& pWindow) { merged->ListSays(pWindow); };
    std::string how =
        "Under Wayland the window in the foreground is known from the compositor's window list: "
        "app: rules name its app id (an X window's class), and exe: rules match X programs "
        "(through XWayland)";
    std::unique_ptr<wayland::TWindowList> list = wayland::WatchWlrWindows(pDisplay, listSays);
    if (!list) {
        list = wayland::WatchPlasmaWindows(pDisplay, listSays);
        how = "Under Wayland the window in the foreground is known from KDE Plasma's window list: app: rules "
              "name its app id, and exe: rules match its program, native Wayland and X programs alike";
    }
    if (!list) return nullptr;
    std::unique_ptr<TForegroundWatch> x;
    if (!pXDisplay.empty())
        x = WatchXForeground(
            pXDisplay, [merged](const TForegroundWindow& pWindow) { merged->XSays(pWindow); }, pSays);
    watch->Watch(std::move(list), std::move(x));
    if (pSays) pSays(how, TSaid::Note);
    return watch;
}

} // namespace vx
