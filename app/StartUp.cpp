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
#include "PointerOutput.h"
#include "ProcessGunMsgUnit1.h"
#include "SettingsTable.h"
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
    TSettingsRead read;
    {
        std::lock_guard guard(VarsLock());
        read = ReadSettings(file, Vars, FApp);
    }
    if (!read.Read) {
        if (read.Problem.Missing) return TResult::NoSettingsFile;
        FSettingsError = read.Problem.Text;
        return TResult::SettingsError;
    }
    if (!read.Notes.Errors.empty()) {
        FSettingsError.clear();
        for (const std::string& e : read.Notes.Errors)
            FSettingsError += (FSettingsError.empty() ? "" : "\n") + e;
        return TResult::SettingsError;
    }
    for (const std::string& w : read.Notes.Warnings)
        if (FHooks.Warn) FHooks.Warn(w);
    // A second run after a failed one starts from nothing rather than holding two of each.
    FreeDevices();
    // The environment can force a backend without touching the user's file (run.sh's dry run).
    if (const char* forced = std::getenv("VEXLARON_INPUT_BACKEND"); forced && *forced)
        FApp.InputBackend = NormalBackendName(forced);
    // A gun after the cursor's needs its joystick for its aim where the desktop has a single
    // pointer; with the switch on, every configured joystick is opened.
    std::array<bool, kMaxGuns + 1> wanted{};
    bool anyWanted = false;
    for (int g = 1; g <= kMaxGuns; ++g) {
        wanted[g] =
            Vars.GunConfig[g].VJOY_ID >= 0 && (Vars.UseVJoyButtons || (g != kCursorGun && g <= Vars.Guns));
        anyWanted = anyWanted || wanted[g];
    }
    // The guns' pointers span the desktop in pixels; their resolution is the chosen monitor's.
    // Where no monitor is known the aim maps onto the default geometry, and so does this.
    TBackendWanted wants{anyWanted, Vars.Guns, 0, 0, Vars.JoystickKind};
    const auto monitor = FindMonitor(ListMonitors(), Vars.DisplayID);
    const auto perMillimetre = [](int pPixels, double pMetres) {
        return pMetres > 0 ? static_cast<int>(RoundEven(pPixels / (pMetres * 1000))) : 0;
    };
    wants.ResolutionX = perMillimetre(monitor ? monitor->Full.Width() : Vars.MonitorWidth, Vars.ScaleX);
    wants.ResolutionY = perMillimetre(monitor ? monitor->Full.Height() : Vars.MonitorHeight, Vars.ScaleY);
    const TInstalledBackend backend = InstallInputBackend(FApp.InputBackend, wants);
    if (FHooks.Log) {
        FHooks.Log("Input backend: " + backend.Name);
        for (const auto& note : backend.Notes)
            FHooks.Log(note);
    }
    if (!backend.Warning.empty() && FHooks.Warn) FHooks.Warn(backend.Warning);
    std::unique_lock guard(VarsLock());
    std::vector<std::string> refused;
    // A device that cannot be opened leaves its gun's buttons on the keyboard keys, and the user
    // learns which device it was and why.
    for (int g = 1; g <= kMaxGuns && backend.JoysticksAvailable; ++g) {
        TGunConfig& gun = Vars.GunConfig[g];
        if (!wanted[g]) continue;
        const auto id = static_cast<uint32_t>(gun.VJOY_ID);
        FJoysticks[g] = std::make_unique<TmyJoyInterface>(id);
        gun.JoyPresent = FJoysticks[g]->Acquired();
        if (gun.JoyPresent) continue;
        refused.push_back("Could not open virtual joystick " + std::to_string(id) + " for controller " +
                          std::to_string(g) + ": " + AcquireFailure(id) + ".");
        FJoysticks[g].reset();
    }
    // A desktop with one pointer leaves a gun its joystick's axes, or nothing at all.
    for (int g = 1; g <= Vars.Guns; ++g)
        if (AimDeviceOf(g) == TAimDevice::Nothing)
            refused.push_back("Gun " + std::to_string(g) +
                              " has nothing to aim with: this desktop has a single "
                              "pointer, so gun " +
                              std::to_string(g) +
                              " aims through the axes of the virtual "
                              "joystick that VJOY" +
                              std::to_string(g) + "_ID names, and none is open.");
    const int serverType = Vars.ServerType, port = Vars.ServerPort, displayId = Vars.DisplayID;
    guard.unlock();
    for (const auto& text : refused)
        if (FHooks.Warn) FHooks.Warn(text);
    if (serverType == 1) {
        FServer = std::make_unique<TWebSocket>(port, FApp.Link);
        if (FHooks.Announce)
            for (const std::string& line : FServer->WhereToConnect())
                FHooks.Announce(line);
    }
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

void TStartUp::StopTakingMessages() {
    if (FServer) FServer->StopMessages();
}

void TStartUp::FreeDevices() {
    StopTakingMessages();
    {
        // Held buttons go up while the joysticks that hold them are still open.
        std::lock_guard guard(VarsLock());
        ReleaseAllHeldButtons();
        for (TGunConfig& gun : Vars.GunConfig)
            gun.JoyPresent = false;
    }
    for (auto& joystick : FJoysticks)
        joystick.reset();
    FServer.reset();
}

} // namespace vx
