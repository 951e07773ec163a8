// A compositor's outputs (wl_output), each at its place in the compositor's layout, with the
// millimetres and the refresh rate it reports. The place and size are the output's logical
// rectangle from xdg-output, which every desktop compositor offers: wlroots' wl_output names
// 0,0 as every output's place, and a fractional scale makes its mode over its whole scale the
// wrong size. Without xdg-output, the place wl_output gives and the mode over the scale. Kept up
// to date as the connection's events are dispatched.
#pragma once

#include <wayland-client.h>

#include <functional>
#include <mutex>
#include <vector>

#include "DesktopInput.h"

extern "C" {
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zxdg_output_v1_listener;
}

namespace vx::wayland {

struct TOutputPlace {
    wl_output* Output = nullptr;
    TRect Rect; // in the layout's pixels
    int WidthMM = 0, HeightMM = 0;
    int RefreshMilliHz = 0; // 0 where the compositor does not say
};

class TOutputs {
public:
    // Binds the outputs pDisplay has and reads what each says of itself (two roundtrips);
    // pChanged (if any) runs after each later change an output announces, and after one goes.
    TOutputs(wl_display* pDisplay, std::function<void()> pChanged = {});
    ~TOutputs();
    TOutputs(const TOutputs&) = delete;
    TOutputs& operator=(const TOutputs&) = delete;

    // The outputs there are now, in the order the compositor named them. An output's wl_output
    // stays good for the object's life, whether or not the output is still there.
    std::vector<TOutputPlace> Places() const;

private:
    struct TOutput {
        wl_output* Output = nullptr;
        zxdg_output_v1* Logical = nullptr; // where the compositor offers xdg-output
        uint32_t Name = 0;                 // the registry's
        bool Gone = false;
        int32_t X = 0, Y = 0, Width = 0, Height = 0, WidthMM = 0, HeightMM = 0, Scale = 1, Refresh = 0;
        TRect LogicalRect{};     // xdg-output's
        bool HasLogical = false; // its position and size came
    };
    TOutput* Find(wl_output* pOutput);
    TOutput* Find(zxdg_output_v1* pLogical);
    void AskLogical(TOutput& pOutput);
    void Changed();

    static void Global(void* pData, wl_registry* pRegistry, uint32_t pName, const char* pInterface,
                       uint32_t pVersion);
    static void GlobalRemove(void* pData, wl_registry*, uint32_t pName);
    static void Geometry(void* pData, wl_output* pOutput, int32_t pX, int32_t pY, int32_t pWidthMM,
                         int32_t pHeightMM, int32_t, const char*, const char*, int32_t);
    static void Mode(void* pData, wl_output* pOutput, uint32_t pFlags, int32_t pWidth, int32_t pHeight,
                     int32_t pRefresh);
    static void Done(void* pData, wl_output*);
    static void Scale(void* pData, wl_output* pOutput, int32_t pFactor);
    static void LogicalPosition(void* pData, zxdg_output_v1* pLogical, int32_t pX, int32_t pY);
    static void LogicalSize(void* pData, zxdg_output_v1* pLogical, int32_t pWidth, int32_t pHeight);
    static void LogicalDone(void* pData, zxdg_output_v1*);

    static const wl_registry_listener kRegistryListener;
    static const wl_output_listener kOutputListener;
    static const zxdg_output_v1_listener kLogicalListener;

    std::function<void()> FChanged;
    wl_registry* FRegistry = nullptr;
    zxdg_output_manager_v1* FLogicalManager = nullptr;
    mutable std::mutex FLock;
    std::vector<TOutput> FOutputs;
    bool FStarted = false;
};

} // namespace vx::wayland
