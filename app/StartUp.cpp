#include "StartUp.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>

#include "DesktopInput.h"
#include "InputBackends.h"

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
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != fs::path::preferred_separator) dir += fs::path::preferred_separator;
    return dir;
}

std::optional<TMonitorInfo> FindMonitor(const std::vector<TMonitorInfo>& pMonitors, int pId) {
    for (size_t i = 0; i < pMonitors.size(); ++i)
        if ((pId == -1 && pMonitors[i].Primary) || static_cast<int>(i) == pId) return pMonitors[i];
    return std::nullopt;
}

TStartUp::TResult TStartUp::LoadSettings(const std::string& pAppPath) {
    {
        std::lock_guard guard(VarsLock());
        Vars.AppPath = pAppPath;
    }
    const std::string file = pAppPath + kSettingsFileName;
    if (!std::filesystem::exists(file)) return TResult::NoSettingsFile;
    {
        std::lock_guard guard(VarsLock());
        if (!ReadSettings(file, Vars, FApp)) return TResult::NoSettingsFile;
    }
    // A second run after a failed one starts from nothing rather than holding two of each.
    FreeDevices();
    // The environment can force a backend without touching the user's file (run.sh's dry run).
    if (const char* forced = std::getenv("VEXLARON_INPUT_BACKEND"); forced && *forced)
        FApp.InputBackend = forced;
    const TInstalledBackend backend = InstallInputBackend(FApp.InputBackend, Vars.UseVJoyButtons);
    if (FHooks.Log) {
        FHooks.Log("Input backend: " + backend.Name);
        for (const auto& note : backend.Notes)
            FHooks.Log(note);
    }
    if (!backend.Warning.empty() && FHooks.Warn) FHooks.Warn(backend.Warning);
    std::unique_lock guard(VarsLock());
    if (Vars.UseVJoyButtons && backend.JoysticksAvailable) {
        if (Vars.VJOY1_ID >= 0) {
            FJoy1 = std::make_unique<TmyJoyInterface>(static_cast<uint32_t>(Vars.VJOY1_ID));
            Vars.Joy1Present = true;
        }
        if (Vars.VJOY2_ID >= 0) {
            FJoy2 = std::make_unique<TmyJoyInterface>(static_cast<uint32_t>(Vars.VJOY2_ID));
            Vars.Joy2Present = true;
        }
    }
    const int serverType = Vars.ServerType, port = Vars.ServerPort, displayId = Vars.DisplayID;
    guard.unlock();
    if (serverType == 1) FServer = std::make_unique<TWebSocket>(port, FApp.Link);
    SelectMonitor(displayId);
    if (FHooks.LoadPictures) FHooks.LoadPictures();
    const int width = GetSystemMetrics(SystemMetric::ScreenWidth);
    const int height = GetSystemMetrics(SystemMetric::ScreenHeight);
    guard.lock();
    Vars.AbsScaleX = 65535.0 / (width - 1);
    Vars.AbsScaleY = 65535.0 / (height - 1);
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
