// Keys typed where a player's keyboard would type them, for a compositor without input devices: one
// virtual keyboard (zwp_virtual_keyboard_v1, which wlroots compositors offer) with the US layout,
// made once and kept while it runs, so that no keyboard coming or going moves the focus; else KDE
// Plasma's fake input (org_kde_kwin_fake_input 4, its own keyboard, which KWin gives only to a
// program a desktop entry names with that interface). Each line
// read from standard input is a key's kernel code (KEY_A is 30), pressed and let go; it says "ok"
// on standard output once the compositor has the key.
//
// usage: wayland_keys   (WAYLAND_DISPLAY names the compositor; ends when its input ends)
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "KWinFakeInput.h"

namespace {

using namespace vx::test;

// The interfaces as the protocol's description gives them, with the requests used here.
const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr, nullptr};
const auto kUntyped = const_cast<const wl_interface**>(kNoTypes);
const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", kUntyped},
    {"key", "uuu", kUntyped},
    {"modifiers", "uuuu", kUntyped},
    {"destroy", "", kUntyped},
};
const wl_interface kKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4, kKeyboardRequests, 0, nullptr};
const wl_interface* const kCreateTypes[] = {&wl_seat_interface, &kKeyboardInterface};
const wl_message kManagerRequests[] = {
    {"create_virtual_keyboard", "on", const_cast<const wl_interface**>(kCreateTypes)},
};
const wl_interface kManagerInterface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, kManagerRequests, 0, nullptr};
enum : uint32_t { kKeymap = 0, kKey = 1, kDestroy = 3 };
constexpr uint32_t kXkbV1 = 1;

wl_proxy* gManager = nullptr;
wl_proxy* gFakeInput = nullptr;
wl_seat* gSeat = nullptr;

void Global(void*, wl_registry* pRegistry, uint32_t pName, const char* pInterface, uint32_t pVersion) {
    if (std::strcmp(pInterface, kManagerInterface.name) == 0)
        gManager = static_cast<wl_proxy*>(wl_registry_bind(pRegistry, pName, &kManagerInterface, 1));
    else if (std::strcmp(pInterface, kFakeInputInterface.name) == 0 && pVersion >= 4)
        gFakeInput = static_cast<wl_proxy*>(wl_registry_bind(pRegistry, pName, &kFakeInputInterface, 4));
    else if (std::strcmp(pInterface, wl_seat_interface.name) == 0 && !gSeat)
        gSeat = static_cast<wl_seat*>(wl_registry_bind(pRegistry, pName, &wl_seat_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

uint32_t Now() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The US layout as the compositor is to read it: its text, with its closing NUL, in a file.
int KeymapFile(uint32_t& pSize) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap =
        context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    int fd = -1;
    if (text) {
        pSize = static_cast<uint32_t>(std::strlen(text) + 1);
        fd = memfd_create("wayland_keys-keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, pSize) != static_cast<ssize_t>(pSize)) {
            close(fd);
            fd = -1;
        }
    }
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}

void Send(wl_proxy* pProxy, uint32_t pOpcode, auto... pArgs) {
    wl_proxy_marshal_flags(pProxy, pOpcode, nullptr, wl_proxy_get_version(pProxy), 0, pArgs...);
}

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_keys: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    // One of the two keyboards: wlroots' is told its keymap; Plasma's is the compositor's own.
    wl_proxy* keyboard = nullptr;
    if (gManager && gSeat) {
        uint32_t size = 0;
        const int keymap = KeymapFile(size);
        if (keymap < 0) {
            std::fprintf(stderr, "wayland_keys: no keymap\n");
            return 1;
        }
        keyboard = wl_proxy_marshal_flags(gManager, 0, &kKeyboardInterface, 1, 0, gSeat, nullptr);
        Send(keyboard, kKeymap, kXkbV1, keymap, size);
        close(keymap);
    } else if (gFakeInput) {
        Send(gFakeInput, kFakeAuthenticate, "wayland_keys", "a test's keys");
    } else {
        std::fprintf(stderr, "wayland_keys: the compositor offers no virtual keyboard\n");
        return 1;
    }
    const auto key = [&](uint32_t pCode, uint32_t pPressed) {
        if (keyboard)
            Send(keyboard, kKey, Now(), pCode, pPressed);
        else
            Send(gFakeInput, kFakeKey, pCode, pPressed);
    };
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const auto code = static_cast<uint32_t>(std::atoi(line));
        key(code, 1);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        key(code, 0);
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "wayland_keys: the compositor went\n");
            return 1;
        }
        std::printf("ok\n");
        std::fflush(stdout);
    }
    if (keyboard) {
        Send(keyboard, kDestroy);
        wl_proxy_destroy(keyboard);
    }
    if (gManager) wl_proxy_destroy(gManager);
    if (gFakeInput) wl_proxy_destroy(gFakeInput);
    if (gSeat) wl_seat_destroy(gSeat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
