// A click where a player's mouse would make it, for a compositor without input devices: a virtual
// pointer moves to a point of the layout and presses and lets go of its left button there. The
// pointer is wlroots' (zwlr_virtual_pointer_v1) where the compositor offers it, else KDE Plasma's
// fake input (org_kde_kwin_fake_input, which KWin gives only to a program a desktop entry names
// with that interface). With --follow it moves the pointer to each point read from standard input
// instead, as a gun's absolute device moves it (a benchmark's stand-in for uinput where there is
// none).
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

#include "KWinFakeInput.h"

namespace {

using namespace vx::test;

// The interfaces as the protocols' descriptions give them, with the requests used here.
const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const auto kUntyped = const_cast<const wl_interface**>(kNoTypes);
extern const wl_interface kPointerInterface;
const wl_interface* const kCreateTypes[] = {&wl_seat_interface, &kPointerInterface};
const wl_message kPointerRequests[] = {
    {"motion", "uff", kUntyped}, {"motion_absolute", "uuuuu", kUntyped},
    {"button", "uuu", kUntyped}, {"axis", "uuf", kUntyped},
    {"frame", "", kUntyped},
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
wl_proxy* gFakeInput = nullptr;

void Global(void*, wl_registry* pRegistry, uint32_t pName, const char* pInterface, uint32_t pVersion) {
    if (std::strcmp(pInterface, kManagerInterface.name) == 0)
        gManager = static_cast<wl_proxy*>(wl_registry_bind(pRegistry, pName, &kManagerInterface, 1));
    else if (std::strcmp(pInterface, kFakeInputInterface.name) == 0 && pVersion >= 3)
        gFakeInput = static_cast<wl_proxy*>(wl_registry_bind(pRegistry, pName, &kFakeInputInterface, 3));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

uint32_t Now() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Send(wl_proxy* pProxy, uint32_t pOpcode, auto... pArgs) {
    wl_proxy_marshal_flags(pProxy, pOpcode, nullptr, wl_proxy_get_version(pProxy), 0, pArgs...);
}

// One of the two pointers: wlroots' takes the point in the layout's size, with frames; Plasma's
// takes it in the layout's own coordinates.
struct TPointer {
    wl_proxy* Virtual = nullptr;
    wl_proxy* Fake = nullptr;
    uint32_t Width = 0, Height = 0;

    void MoveTo(uint32_t x, uint32_t y) const {
        if (Virtual) {
            Send(Virtual, kMotionAbsolute, Now(), x, y, Width, Height);
            Send(Virtual, kFrame);
        } else {
            Send(Fake, kFakeMotionAbsolute, wl_fixed_from_int(static_cast<int>(x)),
                 wl_fixed_from_int(static_cast<int>(y)));
        }
    }
    void Button(uint32_t pPressed) const {
        if (Virtual) {
            Send(Virtual, kButton, Now(), kLeftButton, pPressed);
            Send(Virtual, kFrame);
        } else {
            Send(Fake, kFakeButton, kLeftButton, pPressed);
        }
    }
};

void Click(wl_display* pDisplay, const TPointer& pPointer, uint32_t x, uint32_t y) {
    pPointer.MoveTo(x, y);
    wl_display_roundtrip(pDisplay);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pPointer.Button(1);
    pPointer.Button(0);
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
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_click: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    TPointer pointer{nullptr, nullptr, number(argc - 2), number(argc - 1)};
    if (gManager) {
        pointer.Virtual = wl_proxy_marshal_flags(gManager, 0, &kPointerInterface, 1, 0, nullptr, nullptr);
    } else if (gFakeInput) {
        pointer.Fake = gFakeInput;
        Send(gFakeInput, kFakeAuthenticate, "wayland_click", "a test's clicks");
    } else {
        std::fprintf(stderr, "wayland_click: the compositor offers no virtual pointer\n");
        return 1;
    }
    wl_display_roundtrip(display);
    if (follow) {
        unsigned px, py;
        while (std::scanf("%u %u", &px, &py) == 2) {
            pointer.MoveTo(px, py);
            wl_display_flush(display);
        }
    } else {
        // The seat has a pointer now: its clients bind theirs before the pointer enters them.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Click(display, pointer, x, y);
    }
    if (pointer.Virtual) wl_proxy_destroy(pointer.Virtual);
    if (gManager) wl_proxy_destroy(gManager);
    if (gFakeInput) wl_proxy_destroy(gFakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
