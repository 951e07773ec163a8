#include "WaylandOutputs.h"

#include <algorithm>
#include <cstring>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace vx::wayland {

const wl_registry_listener TOutputs::kRegistryListener{Global, GlobalRemove};
const wl_output_listener TOutputs::kOutputListener{Geometry, Mode, Done, Scale, nullptr, nullptr};
namespace {
void Unused(void*, zxdg_output_v1*, const char*) {}
} // namespace

// Its name and description go unused (wl_output's version 4 has them too).
const zxdg_output_v1_listener TOutputs::kLogicalListener{LogicalPosition, LogicalSize, LogicalDone, Unused,
                                                         Unused};

TOutputs::TOutputs(wl_display* pDisplay, std::function<void()> pChanged) : FChanged(std::move(pChanged)) {
    FRegistry = wl_display_get_registry(pDisplay);
    wl_registry_add_listener(FRegistry, &kRegistryListener, this);
    // The outputs and xdg-output, then what each output says of itself.
    wl_display_roundtrip(pDisplay);
    {
        std::lock_guard guard(FLock);
        for (TOutput& o : FOutputs)
            AskLogical(o);
    }
    wl_display_roundtrip(pDisplay);
    FStarted = true;
}

TOutputs::~TOutputs() {
    for (TOutput& o : FOutputs) {
        if (o.Logical) zxdg_output_v1_destroy(o.Logical);
        wl_output_destroy(o.Output);
    }
    if (FLogicalManager) zxdg_output_manager_v1_destroy(FLogicalManager);
    wl_registry_destroy(FRegistry);
}

std::vector<TOutputPlace> TOutputs::Places() const {
    std::lock_guard guard(FLock);
    std::vector<TOutputPlace> places;
    for (const TOutput& o : FOutputs) {
        if (o.Gone) continue;
        const int scale = std::max(o.Scale, 1);
        const TRect rect =
            o.HasLogical ? o.LogicalRect : TRect{o.X, o.Y, o.X + o.Width / scale, o.Y + o.Height / scale};
        places.push_back({o.Output, rect, o.WidthMM, o.HeightMM, o.Refresh});
    }
    return places;
}

TOutputs::TOutput* TOutputs::Find(wl_output* pOutput) {
    for (TOutput& o : FOutputs)
        if (o.Output == pOutput) return &o;
    return nullptr;
}

TOutputs::TOutput* TOutputs::Find(zxdg_output_v1* pLogical) {
    for (TOutput& o : FOutputs)
        if (o.Logical == pLogical) return &o;
    return nullptr;
}

// Called with the lock held; once the output and the manager are both there, once.
void TOutputs::AskLogical(TOutput& pOutput) {
    if (!FLogicalManager || pOutput.Logical) return;
    pOutput.Logical = zxdg_output_manager_v1_get_xdg_output(FLogicalManager, pOutput.Output);
    zxdg_output_v1_add_listener(pOutput.Logical, &kLogicalListener, this);
}

void TOutputs::Changed() {
    if (FStarted && FChanged) FChanged();
}

void TOutputs::Global(void* pData, wl_registry* pRegistry, uint32_t pName, const char* pInterface,
                      uint32_t pVersion) {
    auto& self = *static_cast<TOutputs*>(pData);
    if (std::strcmp(pInterface, zxdg_output_manager_v1_interface.name) == 0) {
        // Version 3 ends an output's changes with wl_output's done only, as version 2 of that does.
        self.FLogicalManager = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            pRegistry, pName, &zxdg_output_manager_v1_interface, std::min<uint32_t>(pVersion, 3)));
        return;
    }
    if (std::strcmp(pInterface, wl_output_interface.name) != 0 || pVersion < 2) return;
    auto* output = static_cast<wl_output*>(wl_registry_bind(pRegistry, pName, &wl_output_interface, 2));
    wl_output_add_listener(output, &kOutputListener, &self);
    std::lock_guard guard(self.FLock);
    self.FOutputs.push_back({output, nullptr, pName});
    // Where the manager came first; the constructor asks for the others.
    self.AskLogical(self.FOutputs.back());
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

void TOutputs::LogicalPosition(void* pData, zxdg_output_v1* pLogical, int32_t pX, int32_t pY) {
    auto& self = *static_cast<TOutputs*>(pData);
    std::lock_guard guard(self.FLock);
    if (TOutput* o = self.Find(pLogical)) {
        const int32_t width = o->LogicalRect.Right - o->LogicalRect.Left;
        const int32_t height = o->LogicalRect.Bottom - o->LogicalRect.Top;
        o->LogicalRect = {pX, pY, pX + width, pY + height};
    }
}

void TOutputs::LogicalSize(void* pData, zxdg_output_v1* pLogical, int32_t pWidth, int32_t pHeight) {
    auto& self = *static_cast<TOutputs*>(pData);
    std::lock_guard guard(self.FLock);
    if (TOutput* o = self.Find(pLogical)) {
        o->LogicalRect.Right = o->LogicalRect.Left + pWidth;
        o->LogicalRect.Bottom = o->LogicalRect.Top + pHeight;
        o->HasLogical = true;
    }
}

// Sent by versions 1 and 2 after the output's logical changes (version 3 leaves it to wl_output's).
void TOutputs::LogicalDone(void* pData, zxdg_output_v1*) {
    static_cast<TOutputs*>(pData)->Changed();
}

} // namespace vx::wayland
