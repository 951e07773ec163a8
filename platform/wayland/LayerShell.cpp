/*
 * Describes the layer-shell protocol to libwayland in tables and sends its requests through them.
 * A request goes out as an opcode, which is its place in the interface's request table, and
 * libwayland packs the arguments by the signature found there. Events come back the same way,
 * their place in the event table choosing the listener's function. Table order, opcodes, counts
 * and argument types therefore have to change together.
 */
#include "LayerShell.h"

namespace {

// One entry per argument: the interface of an object or new_id argument, null for the rest.
const wl_interface* const kGetLayerSurfaceTypes[] = {&zwlr_layer_surface_v1_interface, &wl_surface_interface,
                                                     &wl_output_interface, nullptr, nullptr};
// Shared by the messages that name no interface; four entries are enough for the longest of them,
// set_margin.
const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr, nullptr};

// The signature reads new_id, object, nullable object, uint, string, one letter for each entry of
// kGetLayerSurfaceTypes. The question mark is what allows a null pOutput.
const wl_message kShellRequests[] = {
    {"get_layer_surface", "no?ous", const_cast<const wl_interface**>(kGetLayerSurfaceTypes)},
};

// In the protocol's order: the opcodes below are these places.
const wl_message kSurfaceRequests[] = {
    {"set_size", "uu", const_cast<const wl_interface**>(kNoTypes)},
    {"set_anchor", "u", const_cast<const wl_interface**>(kNoTypes)},
    {"set_exclusive_zone", "i", const_cast<const wl_interface**>(kNoTypes)},
    {"set_margin", "iiii", const_cast<const wl_interface**>(kNoTypes)},
    {"set_keyboard_interactivity", "u", const_cast<const wl_interface**>(kNoTypes)},
    {"get_popup", "o", const_cast<const wl_interface**>(kNoTypes)}, // never sent: no popups here
    {"ack_configure", "u", const_cast<const wl_interface**>(kNoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
// TLayerSurfaceListener has its members in this order, Configure at 0 and Closed at 1.
const wl_message kSurfaceEvents[] = {
    {"configure", "uuu", const_cast<const wl_interface**>(kNoTypes)},
    {"closed", "", const_cast<const wl_interface**>(kNoTypes)},
};

// 5 is left out because it is get_popup's place, so kAckConfigure has to be 6.
enum : uint32_t {
    kSetSize = 0,
    kSetAnchor = 1,
    kSetExclusiveZone = 2,
    kSetMargin = 3,
    kSetKeyboardInteractivity = 4,
    kAckConfigure = 6,
    kDestroy = 7,
};

// Generated-style protocol types are opaque names for a wl_proxy, so the cast changes only the
// type.
wl_proxy* Proxy(zwlr_layer_surface_v1* pSurface) {
    return reinterpret_cast<wl_proxy*>(pSurface);
}

} // namespace

extern "C" {
const wl_interface zwlr_layer_shell_v1_interface = {"zwlr_layer_shell_v1", 1, 1, kShellRequests, 0, nullptr};
// The 8 and the 2 are the lengths of the two tables, and must follow them when an entry is added.
const wl_interface zwlr_layer_surface_v1_interface = {"zwlr_layer_surface_v1", 1, 8,
                                                      kSurfaceRequests,        2, kSurfaceEvents};
}

namespace vx::wayland {

zwlr_layer_surface_v1* GetLayerSurface(zwlr_layer_shell_v1* pShell, wl_surface* pSurface, wl_output* pOutput,
                                       uint32_t pLayer, const char* pNamespace) {
    auto* shell = reinterpret_cast<wl_proxy*>(pShell);
    // The null first argument holds the place of the new_id, which libwayland fills with the proxy
    // it creates and returns. That proxy takes the shell's version.
    return reinterpret_cast<zwlr_layer_surface_v1*>(
        wl_proxy_marshal_flags(shell, 0, &zwlr_layer_surface_v1_interface, wl_proxy_get_version(shell), 0,
                               nullptr, pSurface, pOutput, pLayer, pNamespace));
}

void SetSize(zwlr_layer_surface_v1* pSurface, uint32_t pWidth, uint32_t pHeight) {
    wl_proxy_marshal_flags(Proxy(pSurface), kSetSize, nullptr, wl_proxy_get_version(Proxy(pSurface)), 0,
                           pWidth, pHeight);
}

// pAnchor is a sum of TAnchor bits: top and left together are 1 + 4 = 5.
void SetAnchor(zwlr_layer_surface_v1* pSurface, uint32_t pAnchor) {
    wl_proxy_marshal_flags(Proxy(pSurface), kSetAnchor, nullptr, wl_proxy_get_version(Proxy(pSurface)), 0,
                           pAnchor);
}

void SetExclusiveZone(zwlr_layer_surface_v1* pSurface, int32_t pZone) {
    wl_proxy_marshal_flags(Proxy(pSurface), kSetExclusiveZone, nullptr, wl_proxy_get_version(Proxy(pSurface)),
                           0, pZone);
}

void SetMargin(zwlr_layer_surface_v1* pSurface, int32_t pTop, int32_t pRight, int32_t pBottom,
               int32_t pLeft) {
    wl_proxy_marshal_flags(Proxy(pSurface), kSetMargin, nullptr, wl_proxy_get_version(Proxy(pSurface)), 0,
                           pTop, pRight, pBottom, pLeft);
}

void SetKeyboardInteractivity(zwlr_layer_surface_v1* pSurface, uint32_t pInteractivity) {
    wl_proxy_marshal_flags(Proxy(pSurface), kSetKeyboardInteractivity, nullptr,
                           wl_proxy_get_version(Proxy(pSurface)), 0, pInteractivity);
}

// pSerial is the one the Configure event brought.
void AckConfigure(zwlr_layer_surface_v1* pSurface, uint32_t pSerial) {
    wl_proxy_marshal_flags(Proxy(pSurface), kAckConfigure, nullptr, wl_proxy_get_version(Proxy(pSurface)), 0,
                           pSerial);
}

// The flag frees the proxy along with sending the request, so pSurface must not be used
// afterwards.
void Destroy(zwlr_layer_surface_v1* pSurface) {
    wl_proxy_marshal_flags(Proxy(pSurface), kDestroy, nullptr, wl_proxy_get_version(Proxy(pSurface)),
                           WL_MARSHAL_FLAG_DESTROY);
}

// libwayland treats the listener as an array of function pointers, so the struct may hold nothing
// else. It keeps the pointer without copying, so the listener must live as long as the proxy. A
// second listener on the same proxy is refused with -1.
int AddListener(zwlr_layer_surface_v1* pSurface, const TLayerSurfaceListener* pListener, void* pData) {
    return wl_proxy_add_listener(
        Proxy(pSurface), reinterpret_cast<void (**)(void)>(const_cast<TLayerSurfaceListener*>(pListener)),
        pData);
}

} // namespace vx::wayland
