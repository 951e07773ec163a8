// The crosshair under a Wayland compositor with the layer shell: a mark per gun in the overlay
// layer, above full-screen windows, with an empty input region so that every click goes to the
// game beneath, and no keyboard. A move is a new place of the mark's subsurface and a commit, at
// most one a frame of the output: the pictures themselves are drawn once, into shared memory, at
// the start.
//
// The crosshair speaks to the compositor on a connection of its own, whatever the toolkit uses;
// a thread of its own answers the compositor's configure events.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "LayerShell.h"
#include "WaylandEvents.h"
#include "WaylandOutputs.h"
#include "WaylandSeams.h"
#include "viewporter-client-protocol.h"

namespace vx {

namespace {

// The mark's pixels in ARGB, premultiplied: the gun's colour (0x00BBGGRR) inside, a black edge,
// and nothing around them.
std::vector<uint32_t> MarkPixels(uint32_t pColour) {
    std::vector<uint32_t> pixels(kCrosshairSize * kCrosshairSize, 0);
    const auto fill = [&](const std::vector<TMarkRect>& pRects, uint32_t pArgb) {
        for (const TMarkRect& r : pRects)
            for (int y = r.Y; y < r.Y + r.H; ++y)
                for (int x = r.X; x < r.X + r.W; ++x)
                    if (x >= 0 && y >= 0 && x < kCrosshairSize && y < kCrosshairSize)
                        pixels[static_cast<size_t>(y * kCrosshairSize + x)] = pArgb;
    };
    fill(CrosshairEdge(), 0xFF000000);
    const uint32_t r = pColour & 0xFF, g = (pColour >> 8) & 0xFF, b = (pColour >> 16) & 0xFF;
    fill(CrosshairInside(), 0xFF000000 | r << 16 | g << 8 | b);
    return pixels;
}

class TWaylandCrosshairs final : public TCrosshairWindows {
public:
    TWaylandCrosshairs(wl_display* pDisplay, const std::vector<uint32_t>& pColours, std::string& pWhy)
        : FEvents(pDisplay), FDisplay(pDisplay), FOutputs(pDisplay) {
        wl_registry* registry = wl_display_get_registry(FDisplay);
        wl_registry_add_listener(registry, &kRegistryListener, this);
        wl_display_roundtrip(FDisplay);
        wl_registry_destroy(registry);
        if (!FCompositor || !FSubcompositor || !FShm) pWhy = "the compositor offers no surfaces to draw in";
        if (!FShell)
            pWhy = "this compositor offers no layer shell (GNOME's does not), and without it no program may "
                   "place a "
                   "window above the others";
        if (!pWhy.empty()) return;
        MakePictures(pColours);
        if (!pWhy.empty() || FPool == nullptr) {
            pWhy = "no shared memory for its picture";
            return;
        }
        FEvents.Start({}, [this] {
            std::lock_guard guard(FLock);
            for (auto& [output, base] : FBases)
                if (base.Waiting) Show(base, true);
        });
    }

    ~TWaylandCrosshairs() override {
        FEvents.Stop();
        for (auto& [output, base] : FBases)
            Unmap(base);
        for (wl_buffer* b : FBuffers)
            wl_buffer_destroy(b);
        if (FClear) wl_buffer_destroy(FClear);
        if (FPool) wl_shm_pool_destroy(FPool);
        if (FPixels != MAP_FAILED) munmap(FPixels, FPixelBytes);
        if (FShell) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(FShell));
        if (FViewporter) wp_viewporter_destroy(FViewporter);
        if (FShm) wl_shm_destroy(FShm);
        if (FSubcompositor) wl_subcompositor_destroy(FSubcompositor);
        if (FCompositor) wl_compositor_destroy(FCompositor);
    }

    bool Usable() const { return FEvents.Running(); }

    void Place(int pGun, int pX, int pY) override {
        std::lock_guard guard(FLock);
        if (pGun < 1 || pGun > static_cast<int>(FBuffers.size())) return;
        TMark& m = FMarks[static_cast<size_t>(pGun)];
        const wayland::TOutputPlace output = OutputAt(pX, pY);
        if (m.Sub && m.Output != output.Output) Unmap(m);
        TBase& base = Base(output);
        const int left = pX - output.Rect.Left - kCrosshairCentre,
                  top = pY - output.Rect.Top - kCrosshairCentre;
        const bool made = !m.Sub;
        if (made) {
            m.Output = output.Output;
            m.Surface = wl_compositor_create_surface(FCompositor);
            SetNoInput(m.Surface);
            m.Sub = wl_subcompositor_get_subsurface(FSubcompositor, m.Surface, base.Surface);
            wl_surface_attach(m.Surface, FBuffers[static_cast<size_t>(pGun - 1)], 0, 0);
            wl_surface_damage(m.Surface, 0, 0, kCrosshairSize, kCrosshairSize);
            wl_surface_commit(m.Surface); // applied with the base's next commit
        } else if (left == m.Left && top == m.Top) {
            return;
        }
        wl_subsurface_set_position(m.Sub, left, top);
        m.Left = left;
        m.Top = top;
        Show(base, made);
    }

    void Hide(int pGun) override {
        std::lock_guard guard(FLock);
        if (pGun < 1 || pGun > static_cast<int>(FBuffers.size())) return;
        Unmap(FMarks[static_cast<size_t>(pGun)]);
        wl_display_flush(FDisplay);
    }

private:
    // A layer surface over an output whole, one clear pixel stretched over it by the viewporter,
    // which carries the marks on that output as its subsurfaces: a mark moves by its position and
    // the base's commit, which the compositor takes as it is, without arranging its layers again.
    // As the base's extent stays the output's, the compositor draws again only the mark's old and
    // new squares; a base that the marks overhang grows and shrinks with every move, and
    // compositors draw again the whole of its extent before and after (sway: a sixth to a third of
    // its cost here).
    // Without the viewporter the base is the pixel alone, at the output's corner.
    struct TBase {
        wl_surface* Surface = nullptr;
        zwlr_layer_surface_v1* Layer = nullptr;
        wp_viewport* Viewport = nullptr;
        uint32_t Width = 0, Height = 0; // what the pixel is stretched to
        bool Drawn = false;             // its pixel is attached
        TWaylandCrosshairs* Owner = nullptr;
        std::chrono::nanoseconds Gap{}; // the least time between two commits: see Show
        std::chrono::steady_clock::time_point Committed;
        bool Waiting = false; // marks were moved since the last commit (there is a surface)
    };
    struct TMark {
        wl_surface* Surface = nullptr;
        wl_subsurface* Sub = nullptr;
        wl_output* Output = nullptr; // its base's
        int Left = 0, Top = 0;
    };

    // The output whose rectangle holds the point, of those there are now; the first where none
    // does (none at all where none are known: the compositor then picks, at 0,0).
    wayland::TOutputPlace OutputAt(int pX, int pY) const {
        const std::vector<wayland::TOutputPlace> outputs = FOutputs.Places();
        for (const wayland::TOutputPlace& o : outputs)
            if (const TRect& r = o.Rect; pX >= r.Left && pY >= r.Top && pX < r.Right && pY < r.Bottom)
                return o;
        return outputs.empty() ? wayland::TOutputPlace{} : outputs.front();
    }

    void SetNoInput(wl_surface* pSurface) {
        wl_region* nothing = wl_compositor_create_region(FCompositor);
        wl_surface_set_input_region(pSurface, nothing);
        wl_region_destroy(nothing);
    }

    TBase& Base(const wayland::TOutputPlace& pOutput) {
        TBase& base = FBases[pOutput.Output];
        if (base.Layer) return base;
        base.Owner = this;
        base.Gap = FrameGap(pOutput.RefreshMilliHz);
        base.Surface = wl_compositor_create_surface(FCompositor);
        SetNoInput(base.Surface);
        base.Layer = wayland::GetLayerSurface(FShell, base.Surface, pOutput.Output, wayland::LayerOverlay,
                                              "vexlaron-crosshair");
        wayland::AddListener(base.Layer, &kLayerListener, &base);
        if (FViewporter) {
            // Anchored to every edge with no size of its own: the compositor sizes it to the output.
            base.Viewport = wp_viewporter_get_viewport(FViewporter, base.Surface);
            wayland::SetSize(base.Layer, 0, 0);
            wayland::SetAnchor(base.Layer, wayland::AnchorTop | wayland::AnchorBottom | wayland::AnchorLeft |
                                               wayland::AnchorRight);
        } else {
            wayland::SetSize(base.Layer, 1, 1);
            wayland::SetAnchor(base.Layer, wayland::AnchorTop | wayland::AnchorLeft);
        }
        wayland::SetExclusiveZone(base.Layer, -1);
        wayland::SetKeyboardInteractivity(base.Layer, 0);
        // The first commit carries no picture: the compositor answers with a configure first.
        wl_surface_commit(base.Surface);
        return base;
    }

    // The marks' new places on pBase shown: committed at once where pAtOnce, or the base's last
    // commit is at least a gap old. A gap is a little less than one frame of the output (commits
    // closer together than a frame show the player no more: the compositor draws at most one
    // of them, and is woken for each), so that aims at the refresh rate, with their jitter, are
    // each shown at once; aims that come faster are shown every other one or so. A new place that
    // waits goes with the next aim's commit or, where no aim comes, with the alarm two gaps on,
    // which a stream of aims keeps putting off: it wakes nothing while they come.
    void Show(TBase& pBase, bool pAtOnce) {
        const auto now = std::chrono::steady_clock::now();
        if (!pAtOnce && now - pBase.Committed < pBase.Gap) {
            pBase.Waiting = true;
            FEvents.Alarm(2 * pBase.Gap);
            return;
        }
        wl_surface_commit(pBase.Surface);
        wl_display_flush(FDisplay);
        pBase.Committed = now;
        pBase.Waiting = false;
    }

    static std::chrono::nanoseconds FrameGap(int pRefreshMilliHz) {
        constexpr int kUnknown = 60000; // the refresh most outputs have
        return std::chrono::nanoseconds(800'000'000'000LL /
                                        (pRefreshMilliHz > 0 ? pRefreshMilliHz : kUnknown));
    }

    static void Unmap(TMark& pMark) {
        if (pMark.Sub) wl_subsurface_destroy(pMark.Sub);
        if (pMark.Surface) wl_surface_destroy(pMark.Surface);
        pMark.Sub = nullptr;
        pMark.Surface = nullptr;
    }

    void Unmap(TBase& pBase) {
        for (TMark& m : FMarks)
            if (m.Sub && &FBases[m.Output] == &pBase) Unmap(m);
        if (pBase.Layer) wayland::Destroy(pBase.Layer);
        if (pBase.Viewport) wp_viewport_destroy(pBase.Viewport);
        if (pBase.Surface) wl_surface_destroy(pBase.Surface);
        pBase.Layer = nullptr;
        pBase.Viewport = nullptr;
        pBase.Surface = nullptr;
        pBase.Width = pBase.Height = 0;
        pBase.Drawn = false;
        pBase.Waiting = false;
    }

    void MakePictures(const std::vector<uint32_t>& pColours) {
        const size_t each = kCrosshairSize * kCrosshairSize * sizeof(uint32_t);
        // Each gun's mark, then the clear pixel (left zero, as the memory comes).
        FPixelBytes = each * pColours.size() + sizeof(uint32_t);
        const int fd = memfd_create("vexlaron-crosshair", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(FPixelBytes)) != 0) {
            if (fd >= 0) close(fd);
            return;
        }
        FPixels = mmap(nullptr, FPixelBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (FPixels == MAP_FAILED) {
            close(fd);
            return;
        }
        FPool = wl_shm_create_pool(FShm, fd, static_cast<int32_t>(FPixelBytes));
        close(fd);
        for (size_t g = 0; g < pColours.size(); ++g) {
            const std::vector<uint32_t> mark = MarkPixels(pColours[g]);
            std::memcpy(static_cast<char*>(FPixels) + g * each, mark.data(), each);
            FBuffers.push_back(wl_shm_pool_create_buffer(FPool, static_cast<int32_t>(g * each),
                                                         kCrosshairSize, kCrosshairSize, kCrosshairSize * 4,
                                                         WL_SHM_FORMAT_ARGB8888));
        }
        FClear = wl_shm_pool_create_buffer(FPool, static_cast<int32_t>(pColours.size() * each), 1, 1, 4,
                                           WL_SHM_FORMAT_ARGB8888);
        FMarks.resize(FBuffers.size() + 1);
    }

    // The compositor placed the base (and sized it, stretched): its clear pixel goes in the first
    // time, and is stretched to every new size.
    static void Configure(void* pData, zwlr_layer_surface_v1* pLayer, uint32_t pSerial, uint32_t pWidth,
                          uint32_t pHeight) {
        auto& base = *static_cast<TBase*>(pData);
        std::lock_guard guard(base.Owner->FLock);
        if (base.Layer != pLayer) return;
        wayland::AckConfigure(pLayer, pSerial);
        const bool resized =
            base.Viewport && pWidth > 0 && pHeight > 0 && (pWidth != base.Width || pHeight != base.Height);
        if (resized) {
            wp_viewport_set_destination(base.Viewport, static_cast<int32_t>(pWidth),
                                        static_cast<int32_t>(pHeight));
            base.Width = pWidth;
            base.Height = pHeight;
        }
        if (base.Drawn && !resized) return;
        if (!base.Drawn) wl_surface_attach(base.Surface, base.Owner->FClear, 0, 0);
        wl_surface_damage(base.Surface, 0, 0, std::max<int32_t>(1, static_cast<int32_t>(base.Width)),
                          std::max<int32_t>(1, static_cast<int32_t>(base.Height)));
        wl_surface_commit(base.Surface);
        base.Drawn = true;
    }
    static void Closed(void* pData, zwlr_layer_surface_v1* pLayer) {
        auto& base = *static_cast<TBase*>(pData);
        std::lock_guard guard(base.Owner->FLock);
        if (base.Layer == pLayer) base.Owner->Unmap(base);
    }

    static void Global(void* pData, wl_registry* pRegistry, uint32_t pName, const char* pInterface,
                       uint32_t pVersion) {
        auto& self = *static_cast<TWaylandCrosshairs*>(pData);
        const std::string name = pInterface;
        if (name == wl_compositor_interface.name)
            self.FCompositor = static_cast<wl_compositor*>(wl_registry_bind(
                pRegistry, pName, &wl_compositor_interface, std::min<uint32_t>(pVersion, 4)));
        else if (name == wl_subcompositor_interface.name)
            self.FSubcompositor = static_cast<wl_subcompositor*>(
                wl_registry_bind(pRegistry, pName, &wl_subcompositor_interface, 1));
        else if (name == wl_shm_interface.name)
            self.FShm = static_cast<wl_shm*>(wl_registry_bind(pRegistry, pName, &wl_shm_interface, 1));
        else if (name == zwlr_layer_shell_v1_interface.name)
            self.FShell = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(pRegistry, pName, &zwlr_layer_shell_v1_interface, 1));
        else if (name == wp_viewporter_interface.name)
            self.FViewporter =
                static_cast<wp_viewporter*>(wl_registry_bind(pRegistry, pName, &wp_viewporter_interface, 1));
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}

    static constexpr wl_registry_listener kRegistryListener{Global, GlobalRemove};
    static constexpr wayland::TLayerSurfaceListener kLayerListener{Configure, Closed};

    wayland::TEvents FEvents; // first made, last gone: the connection outlives every proxy
    wl_display* FDisplay;
    wl_compositor* FCompositor = nullptr;
    wl_subcompositor* FSubcompositor = nullptr;
    wl_shm* FShm = nullptr;
    zwlr_layer_shell_v1* FShell = nullptr;
    wp_viewporter* FViewporter = nullptr; // where the compositor has one
    // The outputs as they are now (kept so by the event thread): a mark stands on the one that
    // holds its point, also one that came after the start.
    wayland::TOutputs FOutputs;
    wl_shm_pool* FPool = nullptr;
    void* FPixels = MAP_FAILED;
    size_t FPixelBytes = 0;
    std::vector<wl_buffer*> FBuffers;   // by gun, from gun 1
    wl_buffer* FClear = nullptr;        // one clear pixel, the bases' picture
    std::map<wl_output*, TBase> FBases; // by output; never taken out, so that the listeners' places hold
    std::vector<TMark> FMarks;          // [gun]; [0] unused
    std::mutex FLock;
};

} // namespace

std::unique_ptr<TCrosshairWindows> MakeWaylandCrosshairWindows(const std::string& pDisplay,
                                                               const std::vector<uint32_t>& pColours,
                                                               std::string& pWhy) {
    wl_display* display = wl_display_connect(pDisplay.c_str());
    if (!display) {
        pWhy = "the Wayland compositor " + pDisplay + " cannot be reached";
        return nullptr;
    }
    auto crosshairs = std::make_unique<TWaylandCrosshairs>(display, pColours, pWhy);
    if (!crosshairs->Usable()) return nullptr;
    return crosshairs;
}

} // namespace vx
