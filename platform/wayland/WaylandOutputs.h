// A compositor's outputs (wl_output), each at its place in the compositor's layout: the place its
// geometry gives (wlroots compositors give the layout's) and its current mode divided by its
// scale, with the millimetres and the refresh rate it reports. Kept up to date as the connection's events are
// dispatched.
#pragma once

#include <wayland-client.h>

#include <functional>
#include <mutex>
#include <vector>

#include "DesktopInput.h"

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
        uint32_t Name = 0; // the registry's
        bool Gone = false;
        int32_t X = 0, Y = 0, Width = 0, Height = 0, WidthMM = 0, HeightMM = 0, Scale = 1, Refresh = 0;
    };
    TOutput* Find(wl_output* pOutput);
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

    static const wl_registry_listener kRegistryListener;
    static const wl_output_listener kOutputListener;

    std::function<void()> FChanged;
    wl_registry* FRegistry = nullptr;
    mutable std::mutex FLock;
    std::vector<TOutput> FOutputs;
    bool FStarted = false;
};

} // namespace vx::wayland
