// Message handling under any settings: the input is a settings file, a NUL, then messages one per
// line. Settings that reach arithmetic (the menu button, key codes, modes) and every message
// branch run under the sanitizers, with the overlay shown for odd inputs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "LogBackend.h"
#include "Settings.h"
#include "VexlaronCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t pSize) {
    // One core for the whole session, over a backend that prints nothing.
    static vx::TLogBackend backend([](const std::string&) {});
    static vx::TVexlaronCore core(backend, backend);
    const std::string_view input(reinterpret_cast<const char*>(pData), pSize);
    const size_t split = input.find('\0');
    std::lock_guard guard(core.VarsLock());
    core.Vars = vx::InitialVariables();
    vx::TAppSettings app;
    vx::ReadSettingsText(std::string(input.substr(0, split)), core.Vars, app);
    core.Vars.AbsScaleX = 65535.0 / 1919.0;
    core.Vars.AbsScaleY = 65535.0 / 1199.0;
    core.Vars.OverlayShowing = (pSize & 1) != 0;
    core.Vars.MouseMode = static_cast<vx::TMouseMode>(1 + static_cast<int>(pSize % 3));
    core.Vars.GunConfig[1].JoyPresent = (pSize & 4) != 0;
    core.Vars.GunConfig[2].JoyPresent = (pSize & 8) != 0;
    if (split == std::string_view::npos) return 0;
    std::string_view messages = input.substr(split + 1);
    constexpr vx::TClientId client = 1;
    while (!messages.empty()) {
        const size_t end = messages.find('\n');
        core.ProcessGunMsgLocked(messages.substr(0, end), client);
        messages.remove_prefix(end == std::string_view::npos ? messages.size() : end + 1);
    }
    core.ReleaseHeldButtons(client);
    return 0;
}
