// KDE Plasma's fake input (org_kde_kwin_fake_input) as its protocol's description gives it, up to
// version 4 (keyboard_key): the test tools' pointer and keyboard under KWin, which gives it only to
// a program a desktop entry names with that interface. Bound at version 3, it clicks; at 4, it types.
#pragma once

#include <wayland-client.h>

#include <cstdint>

namespace vx::test {

inline const wl_interface* const kFakeInputTypes[] = {nullptr, nullptr, nullptr};
inline const auto kFakeInputNoTypes = const_cast<const wl_interface**>(kFakeInputTypes);
inline const wl_message kFakeInputRequests[] = {
    {"authenticate", "ss", kFakeInputNoTypes},  {"pointer_motion", "ff", kFakeInputNoTypes},
    {"button", "uu", kFakeInputNoTypes},        {"axis", "uf", kFakeInputNoTypes},
    {"touch_down", "2uff", kFakeInputNoTypes},  {"touch_motion", "2uff", kFakeInputNoTypes},
    {"touch_up", "2u", kFakeInputNoTypes},      {"touch_cancel", "2", kFakeInputNoTypes},
    {"touch_frame", "2", kFakeInputNoTypes},    {"pointer_motion_absolute", "3ff", kFakeInputNoTypes},
    {"keyboard_key", "4uu", kFakeInputNoTypes},
};
inline const wl_interface kFakeInputInterface = {"org_kde_kwin_fake_input", 4, 11,
                                                 kFakeInputRequests,        0, nullptr};

// The requests' numbers.
enum : uint32_t { kFakeAuthenticate = 0, kFakeButton = 2, kFakeMotionAbsolute = 9, kFakeKey = 10 };

} // namespace vx::test
