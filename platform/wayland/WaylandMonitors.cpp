// The monitors under a Wayland compositor, for a program without a toolkit of its own (the
// headless one) where there is no XWayland to ask: the compositor's outputs (wl_output), each at
// its place in the compositor's layout (the place its geometry gives; wlroots compositors give the
// layout's) and its current mode divided by its scale, with the millimetres it reports. Wayland
// names no primary output: the one at the layout's corner is it, else the first. Desktop pixels
// start at the primary's corner, as under X11.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "WaylandEvents.h"
#include "WaylandSeams.h"

namespace vx {

namespace {

struct TOutput {
    wl_output* Output = nullptr;
    uint32_t Name = 0; // the registry's
    int32_t X = 0, Y = 0, Width = 0, Height = 0, WidthMM = 0, HeightMM = 0, Scale = 1;
};

// The outputs of one connection, kept up to date by its events; pChanged (if any) after each
// output's announced change ("done") and each output that goes.
class TOutputs {
public:
    TOutputs(wl_display* pDisplay, std::function<void()> pChanged) : FChanged(std::move(pChanged)) {
        FRegistry = wl_display_get_registry(pDisplay);
        wl_registry_add_listener(FRegistry, &kRegistryListener, this);
        // The outputs, then what each says of itself.
        wl_display_roundtrip(pDisplay);
        wl_display_roundtrip(pDisplay);
        FStarted = true;
    }
    ~TOutputs() {
        for (TOutput& o : FOutputs)
            wl_output_destroy(o.Output);
        wl_registry_destroy(FRegistry);
    }

    std::vector<TMonitorInfo> Monitors() const {
        std::lock_guard guard(FLock);
        std::vector<TMonitorInfo> list;
        for (const TOutput& o : FOutputs) {
            const int scale = std::max(o.Scale, 1);
            const TRect full{o.X, o.Y, o.X + o.Width / scale, o.Y + o.Height / scale};
            list.push_back({full, full, false, o.WidthMM, o.HeightMM});
        }
        if (list.empty()) return list;
        const auto corner = std::find_if(list.begin(), list.end(), [](const TMonitorInfo& m) {
            return m.Full.Left == 0 && m.Full.Top == 0;
        });
        TMonitorInfo& primary = corner != list.end() ? *corner : list.front();
        primary.Primary = true;
        const TRect origin = primary.Full;
        for (TMonitorInfo& m : list)
            for (TRect* r : {&m.Full, &m.WorkArea})
                *r = {r->Left - origin.Left, r->Top - origin.Top, r->Right - origin.Left,
                      r->Bottom - origin.Top};
        return list;
    }

private:
    TOutput* Find(wl_output* pOutput) {
        for (TOutput& o : FOutputs)
            if (o.Output == pOutput) return &o;
        return nullptr;
    }
    void Changed() {
        if (FStarted && FChanged) FChanged();
    }

    static void Global(void* pData, wl_registry* pRegistry, uint32_t pName, const char* pInterface,
                       uint32_t pVersion) {
        auto& self = *static_cast<TOutputs*>(pData);
        if (std::string(pInterface) != wl_output_interface.name || pVersion < 2) return;
        auto* output = static_cast<wl_output*>(wl_registry_bind(pRegistry, pName, &wl_output_interface, 2));
        {
            std::lock_guard guard(self.FLock);
            self.FOutputs.push_back({output, pName});
        }
        wl_output_add_listener(output, &kOutputListener, &self);
    }
    static void GlobalRemove(void* pData, wl_registry*, uint32_t pName) {
        auto& self = *static_cast<TOutputs*>(pData);
        {
            std::lock_guard guard(self.FLock);
            const auto gone = std::find_if(self.FOutputs.begin(), self.FOutputs.end(),
                                           [&](const TOutput& o) { return o.Name == pName; });
            if (gone == self.FOutputs.end()) return;
            wl_output_destroy(gone->Output);
            self.FOutputs.erase(gone);
        }
        self.Changed();
    }
    static void Geometry(void* pData, wl_output* pOutput, int32_t pX, int32_t pY, int32_t pWidthMM,
                         int32_t pHeightMM, int32_t, const char*, const char*, int32_t) {
        auto& self = *static_cast<TOutputs*>(pData);
        std::lock_guard guard(self.FLock);
        if (TOutput* o = self.Find(pOutput)) {
            o->X = pX;
            o->Y = pY;
            o->WidthMM = pWidthMM;
            o->HeightMM = pHeightMM;
        }
    }
    static void Mode(void* pData, wl_output* pOutput, uint32_t pFlags, int32_t pWidth, int32_t pHeight,
                     int32_t) {
        auto& self = *static_cast<TOutputs*>(pData);
        std::lock_guard guard(self.FLock);
        if (TOutput* o = self.Find(pOutput); o && (pFlags & WL_OUTPUT_MODE_CURRENT)) {
            o->Width = pWidth;
            o->Height = pHeight;
        }
    }
    static void Done(void* pData, wl_output*) { static_cast<TOutputs*>(pData)->Changed(); }
    static void Scale(void* pData, wl_output* pOutput, int32_t pFactor) {
        auto& self = *static_cast<TOutputs*>(pData);
        std::lock_guard guard(self.FLock);
        if (TOutput* o = self.Find(pOutput)) o->Scale = pFactor;
    }

    static constexpr wl_registry_listener kRegistryListener{Global, GlobalRemove};
    static constexpr wl_output_listener kOutputListener{Geometry, Mode, Done, Scale, nullptr, nullptr};

    std::function<void()> FChanged;
    wl_registry* FRegistry = nullptr;
    mutable std::mutex FLock;
    std::vector<TOutput> FOutputs;
    bool FStarted = false;
};

class TWaylandMonitorWatch final : public TMonitorWatch {
public:
    TWaylandMonitorWatch(wl_display* pDisplay, std::function<void()> pChanged)
        : FEvents(pDisplay), FOutputs(pDisplay, std::move(pChanged)) {
        FEvents.Start();
    }
    ~TWaylandMonitorWatch() override { FEvents.Stop(); }

private:
    wayland::TEvents FEvents; // first made, last gone: the connection outlives its proxies
    TOutputs FOutputs;
};

} // namespace

std::vector<TMonitorInfo> WaylandMonitors(const std::string& pDisplay) {
    wl_display* display = wl_display_connect(pDisplay.c_str());
    if (!display) return {};
    std::vector<TMonitorInfo> list = TOutputs(display, {}).Monitors();
    wl_display_disconnect(display);
    return list;
}

std::unique_ptr<TMonitorWatch> WatchWaylandMonitors(const std::string& pDisplay,
                                                    std::function<void()> pChanged) {
    wl_display* display = wl_display_connect(pDisplay.c_str());
    if (!display) return nullptr;
    return std::make_unique<TWaylandMonitorWatch>(display, std::move(pChanged));
}

} // namespace vx
