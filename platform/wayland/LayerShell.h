// The layer-shell protocol (zwlr_layer_shell_v1, version 1) for libwayland-client: the two
// interfaces' descriptions and the requests and events this program uses, written from the
// protocol's published description as its scanner would generate them. wlroots compositors (sway,
// Hyprland, labwc, wayfire), KDE Plasma and COSMIC offer it; GNOME's mutter does not.
#pragma once

#include <wayland-client.h>

#include <cstdint>

extern "C" {
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
extern const struct wl_interface zwlr_layer_shell_v1_interface;
extern const struct wl_interface zwlr_layer_surface_v1_interface;
}

namespace vx::wayland {

// The layers, bottom-most first; the overlay layer is above full-screen windows.
enum TLayer : uint32_t { LayerBackground = 0, LayerBottom = 1, LayerTop = 2, LayerOverlay = 3 };
enum TAnchor : uint32_t { AnchorTop = 1, AnchorBottom = 2, AnchorLeft = 4, AnchorRight = 8 };

zwlr_layer_surface_v1* GetLayerSurface(zwlr_layer_shell_v1* pShell, wl_surface* pSurface, wl_output* pOutput,
                                       uint32_t pLayer, const char* pNamespace);
void SetSize(zwlr_layer_surface_v1* pSurface, uint32_t pWidth, uint32_t pHeight);
void SetAnchor(zwlr_layer_surface_v1* pSurface, uint32_t pAnchor);
void SetExclusiveZone(zwlr_layer_surface_v1* pSurface, int32_t pZone);
void SetMargin(zwlr_layer_surface_v1* pSurface, int32_t pTop, int32_t pRight, int32_t pBottom, int32_t pLeft);
// 0: the surface never takes the keyboard.
void SetKeyboardInteractivity(zwlr_layer_surface_v1* pSurface, uint32_t pInteractivity);
void AckConfigure(zwlr_layer_surface_v1* pSurface, uint32_t pSerial);
void Destroy(zwlr_layer_surface_v1* pSurface);

struct TLayerSurfaceListener {
    void (*Configure)(void* pData, zwlr_layer_surface_v1* pSurface, uint32_t pSerial, uint32_t pWidth,
                      uint32_t pHeight);
    void (*Closed)(void* pData, zwlr_layer_surface_v1* pSurface);
};
int AddListener(zwlr_layer_surface_v1* pSurface, const TLayerSurfaceListener* pListener, void* pData);

} // namespace vx::wayland
