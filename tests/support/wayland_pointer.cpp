// Where a compositor's pointer is, as a program under it sees it: a surface over the whole output
// in the overlay layer (above every window), which prints "POINTER x y" at each enter and motion
// of the pointer over it, in the output's pixels, until it is killed. Prints "READY" once shown.
//
// usage: wayland_pointer   (WAYLAND_DISPLAY names the compositor)
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "LayerShell.h"

namespace {

// Global fills the first four of these during main's first roundtrip, and main stops unless it has
// them all. gSurface is made after that and before Configure can run.
wl_compositor* gCompositor = nullptr;
wl_shm* gShm = nullptr;
wl_seat* gSeat = nullptr;
zwlr_layer_shell_v1* gShell = nullptr;
wl_surface* gSurface = nullptr;
bool gShown = false;

void Global(void*, wl_registry* pRegistry, uint32_t pName, const char* pInterface, uint32_t) {
    if (std::strcmp(pInterface, wl_compositor_interface.name) == 0)
        gCompositor =
            static_cast<wl_compositor*>(wl_registry_bind(pRegistry, pName, &wl_compositor_interface, 4));
    else if (std::strcmp(pInterface, wl_shm_interface.name) == 0)
        gShm = static_cast<wl_shm*>(wl_registry_bind(pRegistry, pName, &wl_shm_interface, 1));
    else if (std::strcmp(pInterface, wl_seat_interface.name) == 0 && !gSeat)
        gSeat = static_cast<wl_seat*>(wl_registry_bind(pRegistry, pName, &wl_seat_interface, 1));
    else if (std::strcmp(pInterface, zwlr_layer_shell_v1_interface.name) == 0)
        gShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(pRegistry, pName, &zwlr_layer_shell_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

void Print(wl_fixed_t pX, wl_fixed_t pY) {
    // Wayland's fixed numbers count in 256ths and the fraction is dropped: 25792 is 100.75 and
    // prints as 100.
    std::printf("POINTER %d %d\n", wl_fixed_to_int(pX), wl_fixed_to_int(pY));
    // Flushed at each line: a reader on a pipe would otherwise wait for a full buffer, and lines
    // still held when the program is killed would be lost.
    std::fflush(stdout);
}
void Enter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t pX, wl_fixed_t pY) {
    Print(pX, pY);
}
// Empty, but it must be there: libwayland aborts when an event arrives whose listener entry is
// null.
void Leave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void Motion(void*, wl_pointer*, uint32_t, wl_fixed_t pX, wl_fixed_t pY) {
    Print(pX, pY);
}
void Button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void Axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
// Seat version 1: these five are all the events it sends.
const wl_pointer_listener kPointer{Enter,   Leave,   Motion,  Button,  Axis,
                                   nullptr, nullptr, nullptr, nullptr, nullptr};

// The seat sends this again whenever its devices change. The static keeps the first pointer, so
// each motion is printed once, and a seat that gains its pointer later is still served.
void Capabilities(void*, wl_seat* pSeat, uint32_t pCapabilities) {
    static wl_pointer* pointer = nullptr;
    if ((pCapabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
        pointer = wl_seat_get_pointer(pSeat);
        wl_pointer_add_listener(pointer, &kPointer, nullptr);
    }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeat{Capabilities, SeatName};

// A grey picture of the size the compositor gives the surface.
void Configure(void*, zwlr_layer_surface_v1* pLayer, uint32_t pSerial, uint32_t pWidth, uint32_t pHeight) {
    // Each configure is acknowledged, also the later ones that draw nothing; the first has to be
    // acknowledged before a buffer is committed.
    vx::wayland::AckConfigure(pLayer, pSerial);
    if (gShown) return;
    // Four bytes a pixel: 1920x1200 gives a stride of 7680 and a size of 9216000 bytes.
    const int stride = static_cast<int>(pWidth) * 4, size = stride * static_cast<int>(pHeight);
    const int fd = memfd_create("wayland_pointer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return;
    void* pixels = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The same byte in all channels makes mid grey; XRGB8888 ignores the fourth byte, so the
    // surface is opaque.
    std::memset(pixels, 0x80, static_cast<size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(gShm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(
        pool, 0, static_cast<int32_t>(pWidth), static_cast<int32_t>(pHeight), stride, WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(gSurface, buffer, 0, 0);
    wl_surface_commit(gSurface);
    gShown = true;
    std::puts("READY");
    std::fflush(stdout);
}
void Closed(void*, zwlr_layer_surface_v1*) {}
const vx::wayland::TLayerSurfaceListener kLayer{Configure, Closed};

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_pointer: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!gCompositor || !gShm || !gSeat || !gShell) {
        std::fprintf(stderr, "wayland_pointer: the compositor lacks a surface, a seat or the layer shell\n");
        return 1;
    }
    // Added before the loop dispatches again: events for an object without a listener are dropped,
    // and without Capabilities no pointer would be asked for.
    wl_seat_add_listener(gSeat, &kSeat, nullptr);
    gSurface = wl_compositor_create_surface(gCompositor);
    zwlr_layer_surface_v1* layer =
        vx::wayland::GetLayerSurface(gShell, gSurface, nullptr, vx::wayland::LayerOverlay, "wayland_pointer");
    vx::wayland::AddListener(layer, &kLayer, nullptr);
    // Held to all four edges with no size set, the surface gets its width and height from the
    // compositor, through Configure.
    vx::wayland::SetAnchor(layer, vx::wayland::AnchorTop | vx::wayland::AnchorBottom |
                                      vx::wayland::AnchorLeft | vx::wayland::AnchorRight);
    // With -1 the surface ignores the room panels reserve. Otherwise a 30 pixel panel at the top
    // would push it down, and y 100 would print as 70.
    vx::wayland::SetExclusiveZone(layer, -1);
    // This commit carries no buffer on purpose: it asks for the first configure, and only after
    // that may a buffer be attached.
    wl_surface_commit(gSurface);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
