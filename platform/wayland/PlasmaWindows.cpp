// KDE Plasma's window list (org_kde_plasma_window_management): every window KWin manages, native
// Wayland and XWayland ones, with its app id, its process and its state, the active one among
// them. The protocol's code is generated at the build from the description Debian's
// plasma-wayland-protocols ships.
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <list>

#include "ProcessProgram.h"
#include "WaylandEvents.h"
#include "WindowLists.h"
#include "plasma-window-management-client-protocol.h"

namespace vx::wayland {

namespace {

// The highest version whose events the listeners below answer.
constexpr uint32_t kVersion = 16;

class TPlasmaWindows final : public TWindowList {
public:
    TPlasmaWindows(wl_display* pDisplay, TActivatedChanged pChanged)
        : FEvents(pDisplay), FChanged(std::move(pChanged)) {
        wl_registry* registry = wl_display_get_registry(pDisplay);
        wl_registry_add_listener(registry, &kRegistryListener, this);
        wl_display_roundtrip(pDisplay);
        wl_registry_destroy(registry);
        if (!FManager) return;
        // The windows there are now, then each one's state.
        wl_display_roundtrip(pDisplay);
        wl_display_roundtrip(pDisplay);
        Tell();
        // The compositor gone, no window is known any more.
        FEvents.Start([this] {
            if (FLast != TForegroundWindow{}) FChanged(FLast = {});
        });
    }
    ~TPlasmaWindows() override {
        FEvents.Stop();
        for (const TWindow& w : FWindows)
            Destroy(w.Proxy);
        if (FManager) org_kde_plasma_window_management_destroy(FManager);
    }
    bool Usable() const { return FEvents.Running(); }

private:
    struct TWindow {
        org_kde_plasma_window* Proxy = nullptr;
        TPlasmaWindows* Owner = nullptr;
        std::string App;
        uint32_t Pid = 0;
        bool Active = false;
    };

    static void Destroy(org_kde_plasma_window* pWindow) {
        if (org_kde_plasma_window_get_version(pWindow) >= ORG_KDE_PLASMA_WINDOW_DESTROY_SINCE_VERSION)
            org_kde_plasma_window_destroy(pWindow);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(pWindow));
    }

    void Tell() {
        TForegroundWindow now;
        for (const TWindow& w : FWindows)
            if (w.Active) now = {w.Pid ? ProcessProgram(w.Pid) : std::string(), w.App};
        if (now == FLast && FTold) return;
        FTold = true;
        FChanged(FLast = now);
    }
    // Once the start has told the first window, each change is told as it comes.
    void Changed() {
        if (FEvents.Running()) Tell();
    }

    void Add(org_kde_plasma_window* pWindow) {
        TWindow& w = FWindows.emplace_back();
        w.Proxy = pWindow;
        w.Owner = this;
        org_kde_plasma_window_add_listener(pWindow, &kWindowListener, &w);
    }

    static void Global(void* pData, wl_registry* pRegistry, uint32_t pName, const char* pInterface,
                       uint32_t pVersion) {
        auto& self = *static_cast<TPlasmaWindows*>(pData);
        if (std::strcmp(pInterface, org_kde_plasma_window_management_interface.name) != 0 || self.FManager)
            return;
        self.FManager = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
            pRegistry, pName, &org_kde_plasma_window_management_interface, std::min(pVersion, kVersion)));
        org_kde_plasma_window_management_add_listener(self.FManager, &kManagerListener, &self);
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}

    // A version that names windows by uuid names them so only; an older one by number.
    static void Window(void* pData, org_kde_plasma_window_management* pManager, uint32_t pId) {
        static_cast<TPlasmaWindows*>(pData)->Add(org_kde_plasma_window_management_get_window(pManager, pId));
    }
    static void WindowWithUuid(void* pData, org_kde_plasma_window_management* pManager, uint32_t,
                               const char* pUuid) {
        static_cast<TPlasmaWindows*>(pData)->Add(
            org_kde_plasma_window_management_get_window_by_uuid(pManager, pUuid));
    }

    static void AppId(void* pData, org_kde_plasma_window*, const char* pApp) {
        auto& w = *static_cast<TWindow*>(pData);
        w.App = pApp;
        w.Owner->Changed();
    }
    static void State(void* pData, org_kde_plasma_window*, uint32_t pFlags) {
        auto& w = *static_cast<TWindow*>(pData);
        w.Active = (pFlags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
        w.Owner->Changed();
    }
    static void Pid(void* pData, org_kde_plasma_window*, uint32_t pPid) {
        auto& w = *static_cast<TWindow*>(pData);
        w.Pid = pPid;
        w.Owner->Changed();
    }
    // A window gone (or one asked for after it went): its proxy with it.
    static void Unmapped(void* pData, org_kde_plasma_window*) {
        auto& w = *static_cast<TWindow*>(pData);
        TPlasmaWindows& self = *w.Owner;
        Destroy(w.Proxy);
        self.FWindows.remove_if([&](const TWindow& other) { return &other == &w; });
        self.Changed();
    }

    static constexpr wl_registry_listener kRegistryListener{Global, GlobalRemove};
    static constexpr org_kde_plasma_window_management_listener kManagerListener{
        [](void*, org_kde_plasma_window_management*, uint32_t) {}, // show_desktop_changed
        Window,
        [](void*, org_kde_plasma_window_management*, wl_array*) {},   // stacking_order_changed
        [](void*, org_kde_plasma_window_management*, const char*) {}, // stacking_order_uuid_changed
        WindowWithUuid,
    };
    static constexpr org_kde_plasma_window_listener kWindowListener{
        [](void*, org_kde_plasma_window*, const char*) {}, // title_changed
        AppId,
        State,
        [](void*, org_kde_plasma_window*, int32_t) {},     // virtual_desktop_changed
        [](void*, org_kde_plasma_window*, const char*) {}, // themed_icon_name_changed
        Unmapped,
        [](void*, org_kde_plasma_window*) {},                                       // initial_state
        [](void*, org_kde_plasma_window*, org_kde_plasma_window*) {},               // parent_window
        [](void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}, // geometry
        [](void*, org_kde_plasma_window*) {},                                       // icon_changed
        Pid,
        [](void*, org_kde_plasma_window*, const char*) {},              // virtual_desktop_entered
        [](void*, org_kde_plasma_window*, const char*) {},              // virtual_desktop_left
        [](void*, org_kde_plasma_window*, const char*, const char*) {}, // application_menu
        [](void*, org_kde_plasma_window*, const char*) {},              // activity_entered
        [](void*, org_kde_plasma_window*, const char*) {},              // activity_left
        [](void*, org_kde_plasma_window*, const char*) {},              // resource_name_changed
    };

    TEvents FEvents; // first made, last gone: the connection outlives every proxy
    TActivatedChanged FChanged;
    org_kde_plasma_window_management* FManager = nullptr;
    std::list<TWindow> FWindows; // a list: each window's listener holds its place
    TForegroundWindow FLast;
    bool FTold = false;
};

} // namespace

std::unique_ptr<TWindowList> WatchPlasmaWindows(const std::string& pDisplay, TActivatedChanged pChanged) {
    return Connected<TPlasmaWindows>(pDisplay, std::move(pChanged));
}

} // namespace vx::wayland
