// A click where a player's mouse would make it, for a compositor without input devices: a virtual
// pointer (zwlr_virtual_pointer_v1, which wlroots compositors offer) moves to a point of the
// layout and presses and lets go of its left button there. With --follow it moves the pointer to
// each point read from standard input instead, as a gun's absolute device moves it (a benchmark's
// stand-in for uinput where there is none).
//
// usage: wayland_click X Y WIDTH HEIGHT   (the point, in a layout WIDTH x HEIGHT)
//        wayland_click --follow WIDTH HEIGHT   (lines "X Y" on standard input, until it ends)
// WAYLAND_DISPLAY names the compositor. Ends with 0 once the compositor has the click.
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" {
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
}

namespace {

// The two interfaces as the protocol's description gives them, with the requests used here.
const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
extern const wl_interface kPointerInterface;
const wl_interface* const kCreateTypes[] = {&wl_seat_interface, &kPointerInterface};
const wl_message kPointerRequests[] = {
    {"motion", "uff", const_cast<const wl_interface**>(kNoTypes)},
    {"motion_absolute", "uuuuu", const_cast<const wl_interface**>(kNoTypes)},
    {"button", "uuu", const_cast<const wl_interface**>(kNoTypes)},
    {"axis", "uuf", const_cast<const wl_interface**>(kNoTypes)},
    {"frame", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_interface kPointerInterface = {"zwlr_virtual_pointer_v1", 1, 5, kPointerRequests, 0, nullptr};
const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", const_cast<const wl_interface**>(kCreateTypes)},
};
const wl_interface kManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, kManagerRequests, 0, nullptr};

enum : uint32_t { kMotionAbsolute = 1, kButton = 2, kFrame = 4 };
constexpr uint32_t kLeftButton = 0x110; // BTN_LEFT

wl_proxy* gManager = nullptr;

void Global(void*, wl_registry* pRegistry, uint32_t pName, const char* pInterface, uint32_t) {
    if (std::strcmp(pInterface, kManagerInterface.name) == 0)
        gManager = static_cast<wl_proxy*>(wl_registry_bind(pRegistry, pName, &kManagerInterface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

uint32_t Now() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Send(wl_proxy* pPointer, uint32_t pOpcode, auto... pArgs) {
    wl_proxy_marshal_flags(pPointer, pOpcode, nullptr, 1, 0, pArgs...);
}

void Click(wl_display* pDisplay, wl_proxy* pPointer, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    Send(pPointer, kMotionAbsolute, Now(), x, y, w, h);
    Send(pPointer, kFrame);
    wl_display_roundtrip(pDisplay);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Send(pPointer, kButton, Now(), kLeftButton, 1u);
    Send(pPointer, kFrame);
    Send(pPointer, kButton, Now(), kLeftButton, 0u);
    Send(pPointer, kFrame);
    wl_display_roundtrip(pDisplay);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

} // namespace

int main(int argc, char** argv) {
    const bool follow = argc == 4 && std::strcmp(argv[1], "--follow") == 0;
    if (argc != 5 && !follow) {
        std::fprintf(stderr, "usage: wayland_click X Y WIDTH HEIGHT | --follow WIDTH HEIGHT\n");
        return 2;
    }
    const auto number = [&](int pAt) { return static_cast<uint32_t>(std::atoi(argv[pAt])); };
    const uint32_t x = follow ? 0 : number(1), y = follow ? 0 : number(2);
    const uint32_t w = number(argc - 2), h = number(argc - 1);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_click: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!gManager) {
        std::fprintf(stderr, "wayland_click: the compositor offers no virtual pointer\n");
        return 1;
    }
    auto* pointer = wl_proxy_marshal_flags(gManager, 0, &kPointerInterface, 1, 0, nullptr, nullptr);
    wl_display_roundtrip(display);
    if (follow) {
        unsigned px, py;
        while (std::scanf("%u %u", &px, &py) == 2) {
            Send(pointer, kMotionAbsolute, Now(), px, py, w, h);
            Send(pointer, kFrame);
            wl_display_flush(display);
        }
    } else {
        // The seat has a pointer now: its clients bind theirs before the pointer enters them.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Click(display, pointer, x, y, w, h);
    }
    wl_proxy_destroy(pointer);
    wl_proxy_destroy(gManager);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
