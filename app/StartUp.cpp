#include "StartUp.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "DesktopInput.h"
#include "InputBackends.h"
#include "vJoyIF.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vx {

std::string ProgramDirectory(const char* pArgv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
#ifdef _WIN32
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    fs::path exe = n ? fs::path(std::wstring(path, n)) : fs::absolute(pArgv0 ? pArgv0 : ".", ec);
#else
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) exe = fs::absolute(pArgv0 ? pArgv0 : ".", ec);
#endif
    std::string dir = Utf8FromPath(exe.parent_path());
    if (dir.empty() || dir.back() != static_cast<char>(fs::path::preferred_separator))
        dir += static_cast<char>(fs::path::preferred_separator);
    return dir;
}

std::filesystem::path PathFromUtf8(const std::string& pUtf8) {
    return std::filesystem::path(std::u8string(pUtf8.begin(), pUtf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& pPath) {
    const std::u8string utf8 = pPath.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::optional<TMonitorInfo> FindMonitor(const std::vector<TMonitorInfo>& pMonitors, int pId) {
    for (size_t i = 0; i < pMonitors.size(); ++i)
        if ((pId == -1 && pMonitors[i].Primary) || static_cast<int>(i) == pId) return pMonitors[i];
    return std::nullopt;
}

std::string TStartUp::MissingSettingsText() const {
    return std::string(kMissingSettingsText) + " (looked for " + FSettingsFile + ")";
}

TStartUp::TResult TStartUp::LoadSettings(const std::string& pAppPath, const std::string& pSettingsFile) {
    {
        std::lock_guard guard(VarsLock());
        Vars.AppPath = pAppPath;
    }
    const std::string file = pSettingsFile.empty() ? pAppPath + kSettingsFileName : pSettingsFile;
    FSettingsFile = file;
    if (std::error_code ec; !std::filesystem::exists(PathFromUtf8(file), ec)) return TResult::NoSettingsFile;
    {
        std::lock_guard guard(VarsLock());
        if (!ReadSettings(file, Vars, FApp)) return TResult::NoSettingsFile;
    }
    // A second run after a failed one starts from nothing rather than holding two of each.
    FreeDevices();
    // The environment can force a backend without touching the user's file (run.sh's dry run).
    if (const char* forced = std::getenv("VEXLARON_INPUT_BACKEND"); forced && *forced)
        FApp.InputBackend = forced;
    // Gun 2 needs its joystick for its aim where the desktop has a single pointer.
    const bool joy2Wanted = Vars.UseVJoyButtons || Vars.Guns == 2;
    const TInstalledBackend backend = InstallInputBackend(
        FApp.InputBackend, Vars.UseVJoyButtons || (joy2Wanted && Vars.VJOY2_ID >= 0), Vars.Guns);
    if (FHooks.Log) {
        FHooks.Log("Input backend: " + backend.Name);
        for (const auto& note : backend.Notes)
            FHooks.Log(note);
    }
    if (!backend.Warning.empty() && FHooks.Warn) FHooks.Warn(backend.Warning);
    std::unique_lock guard(VarsLock());
    std::vector<std::string> refused;
    // A device that cannot be opened leaves its controller on the keyboard keys, and the user
    // learns which device it was and why.
    const auto open = [&](int pId, int pController, std::unique_ptr<TmyJoyInterface>& pJoy, bool& pPresent) {
        if (pId < 0) return;
        pJoy = std::make_unique<TmyJoyInterface>(static_cast<uint32_t>(pId));
        pPresent = pJoy->Acquired();
        if (pPresent) return;
        refused.push_back("Could not open virtual joystick " + std::to_string(pId) + " for controller " +
                          std::to_string(pController) + ": " + AcquireFailure(static_cast<uint32_t>(pId)) +
                          ".");
        pJoy.reset();
    };
    if (backend.JoysticksAvailable) {
        if (Vars.UseVJoyButtons) open(Vars.VJOY1_ID, 1, FJoy1, Vars.Joy1Present);
        if (joy2Wanted) open(Vars.VJOY2_ID, 2, FJoy2, Vars.Joy2Present);
    }
    // A desktop with one pointer leaves gun 2 its joystick's axes, or nothing at all.
    if (Vars.Guns == 2 && !HasGunPointer(2) && !Vars.Joy2Present)
        refused.push_back("Gun 2 has nothing to aim with: this desktop has a single pointer, so gun 2 aims "
                          "through the axes of the virtual joystick that VJOY2_ID names, and none is open.");
    const int serverType = Vars.ServerType, port = Vars.ServerPort, displayId = Vars.DisplayID;
    guard.unlock();
    for (const auto& text : refused)
        if (FHooks.Warn) FHooks.Warn(text);
    if (serverType == 1) FServer = std::make_unique<TWebSocket>(port, FApp.Link);
    // The aim needs the monitor and the scale before the first message; nothing cosmetic may
    // stand between the server and them.
    SelectMonitor(displayId);
    const int width = GetSystemMetrics(SystemMetric::ScreenWidth);
    const int height = GetSystemMetrics(SystemMetric::ScreenHeight);
    guard.lock();
    Vars.AbsScaleX = 65535.0 / (width - 1);
    Vars.AbsScaleY = 65535.0 / (height - 1);
    guard.unlock();
    // A missing picture is told; the overlay draws without it.
    try {
        if (FHooks.LoadPictures) FHooks.LoadPictures();
    } catch (const std::exception& e) {
        if (FHooks.Warn) FHooks.Warn(e.what());
    }
    return TResult::Started;
}

void TStartUp::SelectMonitor(int pId) {
    const auto monitor = FindMonitor(ListMonitors(), pId);
    if (!monitor) return;
    {
        std::lock_guard guard(VarsLock());
        Vars.MonitorWidth = monitor->Full.Width();
        Vars.MonitorHeight = monitor->Full.Height();
        Vars.MonitorLeft = monitor->Full.Left;
        Vars.MonitorTop = monitor->Full.Top;
    }
    if (FHooks.PlaceWindow) FHooks.PlaceWindow(*monitor);
}

void TStartUp::FreeDevices() {
    // Held buttons go up while the joysticks that hold them are still open.
    if (FServer) {
        std::lock_guard guard(VarsLock());
        FServer->ReleaseHeldButtons();
    }
    FJoy1.reset();
    FJoy2.reset();
    FServer.reset();
    std::lock_guard guard(VarsLock());
    Vars.Joy1Present = Vars.Joy2Present = false;
}

} // namespace vx
