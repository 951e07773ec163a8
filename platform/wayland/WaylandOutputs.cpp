#include "WaylandOutputs.h"

#include <algorithm>
#include <cstring>

namespace vx::wayland {

const wl_registry_listener TOutputs::kRegistryListener{Global, GlobalRemove};
const wl_output_listener TOutputs::kOutputListener{Geometry, Mode, Done, Scale, nullptr, nullptr};

TOutputs::TOutputs(wl_display* pDisplay, std::function<void()> pChanged) : FChanged(std::move(pChanged)) {
    FRegistry = wl_display_get_registry(pDisplay);
    wl_registry_add_listener(FRegistry, &kRegistryListener, this);
    // The outputs, then what each says of itself.
    wl_display_roundtrip(pDisplay);
    wl_display_roundtrip(pDisplay);
    FStarted = true;
}

TOutputs::~TOutputs() {
    for (TOutput& o : FOutputs)
        wl_output_destroy(o.Output);
    wl_registry_destroy(FRegistry);
}

std::vector<TOutputPlace> TOutputs::Places() const {
    std::lock_guard guard(FLock);
    std::vector<TOutputPlace> places;
    for (const TOutput& o : FOutputs) {
        if (o.Gone) continue;
        const int scale = std::max(o.Scale, 1);
        places.push_back({o.Output,
                          {o.X, o.Y, o.X + o.Width / scale, o.Y + o.Height / scale},
                          o.WidthMM,
                          o.HeightMM,
                          o.Refresh});
    }
    return places;
}

TOutputs::TOutput* TOutputs::Find(wl_output* pOutput) {
    for (TOutput& o : FOutputs)
        if (o.Output == pOutput) return &o;
    return nullptr;
}

void TOutputs::Changed() {
    if (FStarted && FChanged) FChanged();
}

void TOutputs::Global(void* pData, wl_registry* pRegistry, uint32_t pName, const char* pInterface,
                      uint32_t pVersion) {
    auto& self = *static_cast<TOutputs*>(pData);
    if (std::strcmp(pInterface, wl_output_interface.name) != 0 || pVersion < 2) return;
    auto* output = static_cast<wl_output*>(wl_registry_bind(pRegistry, pName, &wl_output_interface, 2));
    {
        std::lock_guard guard(self.FLock);
        self.FOutputs.push_back({output, pName});
    }
    wl_output_add_listener(output, &kOutputListener, &self);
}

// The proxy is kept: whoever took it from Places() may still hold it.
void TOutputs::GlobalRemove(void* pData, wl_registry*, uint32_t pName) {
    auto& self = *static_cast<TOutputs*>(pData);
    {
        std::lock_guard guard(self.FLock);
        const auto gone = std::find_if(self.FOutputs.begin(), self.FOutputs.end(),
                                       [&](const TOutput& o) { return o.Name == pName && !o.Gone; });
        if (gone == self.FOutputs.end()) return;
        gone->Gone = true;
    }
    self.Changed();
}

void TOutputs::Geometry(void* pData, wl_output* pOutput, int32_t pX, int32_t pY, int32_t pWidthMM,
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

void TOutputs::Mode(void* pData, wl_output* pOutput, uint32_t pFlags, int32_t pWidth, int32_t pHeight,
                    int32_t pRefresh) {
    auto& self = *static_cast<TOutputs*>(pData);
    std::lock_guard guard(self.FLock);
    if (TOutput* o = self.Find(pOutput); o && (pFlags & WL_OUTPUT_MODE_CURRENT)) {
        o->Width = pWidth;
        o->Height = pHeight;
        o->Refresh = pRefresh;
    }
}

void TOutputs::Done(void* pData, wl_output*) {
    static_cast<TOutputs*>(pData)->Changed();
}

void TOutputs::Scale(void* pData, wl_output* pOutput, int32_t pFactor) {
    auto& self = *static_cast<TOutputs*>(pData);
    std::lock_guard guard(self.FLock);
    if (TOutput* o = self.Find(pOutput)) o->Scale = pFactor;
}

} // namespace vx::wayland
