#include "StartUp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "AbsoluteMapping.h"
#include "InputBackends.h"
#include "MonitorWatch.h"
#include "SettingsPlace.h"
#include "SettingsTable.h"
#include "TlsIdentity.h"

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

std::optional<TMetres> MeasuredSize(const TMonitorInfo& pMonitor) {
    const double w = pMonitor.WidthMM, h = pMonitor.HeightMM;
    if (w < 100 || h < 100 || pMonitor.Full.Width() <= 0 || pMonitor.Full.Height() <= 0) return std::nullopt;
    const double shape = (w / h) / (static_cast<double>(pMonitor.Full.Width()) / pMonitor.Full.Height());
    if (shape < 1 / 1.1 || shape > 1.1) return std::nullopt;
    return TMetres{w / 1000, h / 1000};
}

namespace {

// ScreenWidthCM=auto and ScreenHeightCM=auto: what the monitor reports, or the default 100 cm.
void ApplyMeasuredSize(TConfiguration& pConfig, const std::optional<TMetres>& pMeasured) {
    if (pConfig.ScaleXAuto) pConfig.ScaleX = pMeasured ? pMeasured->Width : kUnmeasuredMetres;
    if (pConfig.ScaleYAuto) pConfig.ScaleY = pMeasured ? pMeasured->Height : kUnmeasuredMetres;
}

// The base configuration and every profile's: the devices are made for all of them.
std::vector<TConfiguration> EveryConfiguration(const TConfiguration& pBase,
                                               const std::vector<TProfile>& pProfiles,
                                               const std::optional<TMetres>& pMeasured) {
    std::vector<TConfiguration> configs{pBase};
    for (const TProfile& p : pProfiles) {
        configs.push_back(ProfileConfiguration(pBase, p));
        ApplyMeasuredSize(configs.back(), pMeasured);
    }
    return configs;
}

// Where a gun has no pointer of its own, a mouse button in its key map clicks the one pointer,
// at the cursor's gun's aim, not at its own. Caller holds VarsLock (the joysticks open).
void NameSharedMouseButtons(TVexlaronCore& pCore, const std::vector<TConfiguration>& pConfigs,
                            std::vector<std::string>& pWarnings) {
    for (const TConfiguration& c : pConfigs)
        for (int g = 1; g <= c.Guns; ++g) {
            if (g == kCursorGun || pCore.Input().HasGunPointer(g) || !c.GunConfig[g].UseKeyboardKeys ||
                (c.UseVJoyButtons && pCore.Vars.GunConfig[g].JoyPresent))
                continue;
            for (int n = 1; n <= kButtonCount; ++n)
                if (const int code = c.GunConfig[g].KeyMap[n]; code >= 1 && code <= 3) {
                    const std::string text =
                        "Keys" + std::to_string(n) + "_" + std::to_string(g) + "=" + std::to_string(code) +
                        " is a mouse button, and this desktop has a single pointer: gun " +
                        std::to_string(g) + "'s button " + std::to_string(n) + " clicks where gun " +
                        std::to_string(kCursorGun) +
                        " aims. Give guns after the first keys or joystick buttons here.";
                    if (std::find(pWarnings.begin(), pWarnings.end(), text) == pWarnings.end())
                        pWarnings.push_back(text);
                }
        }
}

const TProfile* ProfileNamed(const std::vector<TProfile>& pProfiles, const std::string& pName) {
    for (const TProfile& p : pProfiles)
        if (SameProfileName(p.Name, pName)) return &p;
    return nullptr;
}

// "1920x1080 at 1920,0".
std::string PlaceText(const TRect& pMonitor) {
    return std::to_string(pMonitor.Width()) + "x" + std::to_string(pMonitor.Height()) + " at " +
           std::to_string(pMonitor.Left) + "," + std::to_string(pMonitor.Top);
}

// The monitor pId names, or the primary one while it is missing (pMissing then true).
std::optional<TMonitorInfo> MonitorOrPrimary(const std::vector<TMonitorInfo>& pMonitors, int pId,
                                             bool& pMissing) {
    const std::optional<TMonitorInfo> named = FindMonitor(pMonitors, pId);
    pMissing = !named;
    return named ? named : FindMonitor(pMonitors, -1);
}

// "the primary monitor", "monitor 1".
std::string MonitorName(int pId) {
    return pId == -1 ? "the primary monitor" : "monitor " + std::to_string(pId);
}

// The monitors a configuration names: DisplayID's first, then each gun's own.
TStartUp::TMonitorsNamed MonitorsNamed(const TConfiguration& pConfig) {
    TStartUp::TMonitorsNamed named{pConfig.DisplayID};
    for (int g = 1; g <= kMaxGuns; ++g)
        named[g] = pConfig.GunConfig[g].DisplayID;
    return named;
}

std::string Centimetres(double pMetres) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", pMetres * 100);
    return text;
}

} // namespace

std::string TStartUp::MissingSettingsText() const {
    return std::string(kMissingSettingsText) + " (looked for " + FSettingsFile + ")";
}

TStartUp::TResult TStartUp::LoadSettings(const std::string& pAppPath, const std::string& pSettingsFile) {
    {
        std::lock_guard guard(FCore.VarsLock());
        FCore.Vars.AppPath = pAppPath;
    }
    const std::string file = pSettingsFile.empty() ? pAppPath + kSettingsFileName : pSettingsFile;
    FSettingsFile = file;
    TSettingsRead read;
    {
        std::lock_guard guard(FCore.VarsLock());
        read = ReadSettings(file, FCore.Vars, FApp);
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
    for (const std::string& n : read.Notes.Notes)
        if (FHooks.Log) FHooks.Log(n);
    MeasureMonitor();
    if (!FApp.MameOutputs.empty() && !net::ParseHostPort(FApp.MameOutputs)) {
        FSettingsError = "MameOutputs=" + FApp.MameOutputs +
                         " in [MAIN] cannot be used: it must be a host and a port, as in 127.0.0.1:8000.";
        return TResult::SettingsError;
    }
    // A second run after a failed one starts from nothing rather than holding two of each.
    FreeDevices();
    FProfiles = std::move(read.Profiles);
    FIni = std::move(read.Ini);
    const TProfile* forced = FForcedProfile.empty() ? nullptr : ProfileNamed(FProfiles, FForcedProfile);
    if (!FForcedProfile.empty() && !forced) {
        FSettingsError =
            "--profile " + FForcedProfile + ": " + file + " has no [PROFILE " + FForcedProfile + "]";
        return TResult::SettingsError;
    }
    // The environment can force a backend without touching the user's file (run.sh's dry run).
    if (const char* backendName = std::getenv("VEXLARON_INPUT_BACKEND"); backendName && *backendName)
        FApp.InputBackend = NormalBackendName(backendName);
    {
        std::lock_guard guard(FCore.VarsLock());
        FBase = FCore.Vars;
        if (forced) {
            static_cast<TConfiguration&>(FCore.Vars) = ProfileConfiguration(FBase, *forced);
            ApplyMeasuredSize(FCore.Vars, FMeasured);
        }
        FCore.Vars.ActiveProfile = forced ? forced->Name : "";
        FCore.Vars.ProfilesInUse = !FProfiles.empty();
    }
    // The devices every profile may need are made now: a gun's pointer cannot come later, and the
    // joystick library is loaded once.
    TBackendWanted wants{false, FCore.Vars.Guns, 0, 0, FCore.Vars.JoystickKind};
    const std::vector<TConfiguration> configs = EveryConfiguration(FBase, FProfiles, FMeasured);
    for (const TConfiguration& c : configs) {
        wants.Guns = std::max(wants.Guns, c.Guns);
        for (int g = 1; g <= kMaxGuns; ++g)
            wants.Joysticks = wants.Joysticks || JoystickWanted(c, g);
    }
    // The guns' pointers span the desktop in pixels; their resolution is the chosen monitor's.
    // Where no monitor is known the aim maps onto the default geometry, and so does this.
    const auto monitor = FindMonitor(ListMonitors(FMonitors), FCore.Vars.DisplayID);
    const auto perMillimetre = [](int pPixels, double pMetres) {
        return pMetres > 0 ? pPixels / (pMetres * 1000) : 0.0;
    };
    wants.PixelsPerMmX =
        perMillimetre(monitor ? monitor->Full.Width() : FCore.Vars.MonitorWidth, FCore.Vars.ScaleX);
    wants.PixelsPerMmY =
        perMillimetre(monitor ? monitor->Full.Height() : FCore.Vars.MonitorHeight, FCore.Vars.ScaleY);
    const TInstalledBackend backend =
        InstallInputBackend(FPorts, FApp.InputBackend, wants, FSession, FMonitors);
    FMade = wants;
    FJoysticksAvailable = backend.JoysticksAvailable;
    if (FHooks.Log) {
        FHooks.Log("Input backend: " + backend.Name);
        for (const auto& note : backend.Notes)
            FHooks.Log(note);
    }
    if (!backend.Warning.empty() && FHooks.Warn) FHooks.Warn(backend.Warning);
    std::vector<std::string> refused;
    std::unique_lock guard(FCore.VarsLock());
    const TConfiguration first = FCore.Vars;
    guard.unlock();
    const auto opened = OpenJoysticks(first, refused);
    guard.lock();
    for (int g = 1; g <= kMaxGuns; ++g)
        FCore.Vars.GunConfig[g].JoyPresent = opened[g];
    // A desktop with one pointer leaves a gun its joystick's axes, or nothing at all.
    for (int g = 1; g <= FCore.Vars.Guns; ++g)
        if (FCore.AimDeviceOf(g) == TAimDevice::Nothing)
            refused.push_back("Gun " + std::to_string(g) +
                              " has nothing to aim with: this desktop has a single "
                              "pointer, so gun " +
                              std::to_string(g) +
                              " aims through the axes of the virtual "
                              "joystick that VJOY" +
                              std::to_string(g) + "_ID names, and none is open.");
    NameSharedMouseButtons(FCore, configs, refused);
    const int serverType = FCore.Vars.ServerType, port = FCore.Vars.ServerPort,
              displayId = FCore.Vars.DisplayID;
    guard.unlock();
    for (const auto& text : refused)
        if (FHooks.Warn) FHooks.Warn(text);
    // The aim needs the monitor and the scale before the first message: a headset that reconnects
    // the moment the program starts would otherwise be aimed with a scale of 0, into the corner.
    SelectMonitor(displayId);
    const std::vector<TMonitorInfo> monitors = ListMonitors(FMonitors);
    FMonitorMissing = !FindMonitor(monitors, displayId);
    guard.lock();
    SetAbsoluteScale(monitors);
    const std::vector<std::string> aimed = AimGuns(monitors);
    guard.unlock();
    for (const std::string& line : aimed)
        if (FHooks.Log) FHooks.Log(line);
    if (serverType == 1) {
        const TTlsIdentity tls =
            LoadTlsIdentity(FApp.Link, Utf8FromPath(PathFromUtf8(file).parent_path()), UserFolder());
        for (const std::string& note : tls.Notes)
            if (note.rfind("Warning: ", 0) == 0 && FHooks.Warn)
                FHooks.Warn(note.substr(9));
            else if (FHooks.Log)
                FHooks.Log(note);
        if (!tls.Problem.empty() && FHooks.Warn) FHooks.Warn(tls.Problem);
        const std::string folder = UserFolder();
        FServer = std::make_unique<TWebSocket>(
            FCore, port, FApp.Link, tls.Context,
            folder.empty() ? std::string() : Utf8FromPath(PathFromUtf8(folder) / kAllowedHeadsetsFile));
        if (FHooks.Asking) FServer->OnAsking(FHooks.Asking);
        if (FHooks.Announce)
            for (const std::string& line : FServer->WhereToConnect())
                FHooks.Announce(line);
        if (FHooks.Addresses) FHooks.Addresses(FServer->Addresses());
        // The server itself is handed over: it calls from its own thread, up to its end.
        FServer->WatchAddresses([this](const TWebSocket& pServer) {
            std::lock_guard guard(FCore.VarsLock());
            FCore.AddLogLine("The network changed:");
            for (const std::string& line : pServer.WhereToConnect())
                FCore.AddLogLine(line);
            if (FHooks.Addresses) FHooks.Addresses(pServer.Addresses());
        });
    }
    if (!FProfiles.empty() && !forced)
        WatchWhatRuns();
    else if (!FApp.MameOutputs.empty())
        WatchEmulator();
    // A missing picture is told; the overlay draws without it.
    try {
        if (FHooks.LoadPictures) FHooks.LoadPictures();
    } catch (const std::exception& e) {
        if (FHooks.Warn) FHooks.Warn(e.what());
    }
    return TResult::Started;
}

// What the chosen monitor reports of its size, for the settings that say auto; the log says what
// was used, and names the monitor where it reports nothing usable.
void TStartUp::MeasureMonitor() {
    std::unique_lock guard(FCore.VarsLock());
    // The one the aim goes to: the primary one while the one named is missing.
    bool missing;
    const auto monitor = MonitorOrPrimary(ListMonitors(FMonitors), FCore.Vars.DisplayID, missing);
    FMeasured = monitor ? MeasuredSize(*monitor) : std::nullopt;
    ApplyMeasuredSize(FCore.Vars, FMeasured);
    if (!FCore.Vars.ScaleXAuto && !FCore.Vars.ScaleYAuto) return;
    const std::string which = MonitorName(missing ? -1 : FCore.Vars.DisplayID);
    const std::string used = Centimetres(FCore.Vars.ScaleX) + " x " + Centimetres(FCore.Vars.ScaleY) + " cm";
    std::string line;
    if (FMeasured) {
        line = "Monitor size: " + used + ", as " + which + " reports it";
    } else {
        const std::string reported = !monitor ? " is not there"
                                              : " (" + PlaceText(monitor->Full) + ") reports " +
                                                    (monitor->WidthMM > 0 && monitor->HeightMM > 0
                                                         ? std::to_string(monitor->WidthMM) + " x " +
                                                               std::to_string(monitor->HeightMM) +
                                                               " mm, which cannot be its picture's size"
                                                         : std::string("no size"));
        line = "Warning: " + which + reported + "; using " + used +
               ". Measure the picture and write ScreenWidthCM and ScreenHeightCM in centimetres.";
    }
    guard.unlock();
    if (FHooks.Log) FHooks.Log(line);
}

// The scale of absolute moves from the primary monitor's size, and the whole desktop's where more
// monitors make it larger. Caller holds VarsLock.
void TStartUp::SetAbsoluteScale(const std::vector<TMonitorInfo>& pMonitors) {
    const int width = FCore.Input().GetSystemMetrics(SystemMetric::ScreenWidth);
    const int height = FCore.Input().GetSystemMetrics(SystemMetric::ScreenHeight);
    const TAbsoluteArea absolute = AbsoluteAreaOf(pMonitors, width, height);
    FCore.Vars.AbsScaleX = 65535.0 / (width - 1);
    FCore.Vars.AbsScaleY = 65535.0 / (height - 1);
    FCore.Vars.VirtualDesk = {absolute.Flags != 0, 65535.0 / (absolute.Area.Width() - 1),
                              65535.0 / (absolute.Area.Height() - 1), absolute.Area.Left, absolute.Area.Top};
}

void TStartUp::WatchMonitors() {
    FMonitorWatch = vx::WatchMonitors(FSession, [this] { MonitorsChanged(); });
}

// The headsets get the configuration reply again where the monitor's size (ScreenWidthCM=auto)
// changed with it.
void TStartUp::MonitorsChanged() {
    std::lock_guard switching(FSwitchLock);
    std::unique_lock guard(FCore.VarsLock());
    const auto replies = FCore.ConfigReplies();
    guard.unlock();
    ChooseMonitor();
    guard.lock();
    FCore.ResendConfigReplies(replies);
}

// Chosen again as at the start; while the chosen monitor is missing, the aim goes to the primary
// one. The log says what the aim goes to whenever that changes. Caller holds FSwitchLock, not
// VarsLock.
void TStartUp::ChooseMonitor() {
    const std::vector<TMonitorInfo> monitors = ListMonitors(FMonitors);
    std::unique_lock guard(FCore.VarsLock());
    const int id = FCore.Vars.DisplayID;
    guard.unlock();
    bool missing;
    const std::optional<TMonitorInfo> chosen = MonitorOrPrimary(monitors, id, missing);
    if (!chosen) return;
    FCore.Input().DesktopChanged(DesktopBounds(monitors));
    guard.lock();
    const TRect was{FCore.Vars.MonitorLeft, FCore.Vars.MonitorTop,
                    FCore.Vars.MonitorLeft + FCore.Vars.MonitorWidth,
                    FCore.Vars.MonitorTop + FCore.Vars.MonitorHeight};
    AimAt(chosen->Full);
    SetAbsoluteScale(monitors);
    FMeasured = MeasuredSize(*chosen);
    ApplyMeasuredSize(FBase, FMeasured);
    ApplyMeasuredSize(FCore.Vars, FMeasured);
    const bool moved = chosen->Full != was;
    if (moved || missing != FMonitorMissing) {
        const std::string place = " (" + PlaceText(chosen->Full) + ")";
        if (missing)
            FCore.AddLogLine("Monitor " + std::to_string(id) +
                             " is not there: aiming at the primary monitor" + place + " until it is.");
        else
            FCore.AddLogLine("Aiming at " + MonitorName(id) + place + ".");
    }
    FMonitorMissing = missing;
    for (const std::string& line : AimGuns(monitors))
        FCore.AddLogLine(line);
    FCore.RequestAimChanged();
    FCore.RequestOverlayUpdate();
    guard.unlock();
    if (moved && FHooks.PlaceWindow) FHooks.PlaceWindow(*chosen);
}

// Each gun with a monitor of its own (DisplayID_<gun>) aims there, and its headset is told the
// size that monitor reports; one that is missing is the primary one until it comes, as
// DisplayID's is. Returns what the log says: where such a gun aims, whenever that changes.
// Caller holds VarsLock.
std::vector<std::string> TStartUp::AimGuns(const std::vector<TMonitorInfo>& pMonitors) {
    std::vector<std::string> lines;
    for (int g = 1; g <= kMaxGuns; ++g) {
        TGunState& gun = FCore.Vars.GunState[g];
        const std::optional<int> id = FCore.Vars.GunConfig[g].DisplayID;
        bool missing = false;
        const std::optional<TMonitorInfo> own = id ? MonitorOrPrimary(pMonitors, *id, missing) : std::nullopt;
        const std::optional<TRect> was = gun.OwnMonitor;
        gun.OwnMonitor = own ? std::optional<TRect>(own->Full) : std::nullopt;
        const std::optional<TMetres> size = own ? MeasuredSize(*own) : std::nullopt;
        gun.OwnScaleX = size ? size->Width : 0.0;
        gun.OwnScaleY = size ? size->Height : 0.0;
        if (!gun.OwnMonitor || (gun.OwnMonitor == was && missing == FGunMonitorMissing[g])) continue;
        FGunMonitorMissing[g] = missing;
        const std::string place = " (" + PlaceText(*gun.OwnMonitor) + ")";
        lines.push_back(missing
                            ? "Gun " + std::to_string(g) + ": monitor " + std::to_string(*id) +
                                  " is not there: it aims at the primary monitor" + place + " until it is."
                            : "Gun " + std::to_string(g) + " aims at " + MonitorName(*id) + place + ".");
    }
    return lines;
}

// As when the monitors change: a monitor that is not there yet (the TV still off) is the primary
// one until it comes, and the log says where gun 1 aims either way.
void TStartUp::SelectMonitor(int pId) {
    bool missing;
    const auto monitor = MonitorOrPrimary(ListMonitors(FMonitors), pId, missing);
    if (!monitor) return;
    {
        std::lock_guard guard(FCore.VarsLock());
        AimAt(monitor->Full);
    }
    const std::string place = " (" + PlaceText(monitor->Full) + ")";
    if (missing && FHooks.Warn)
        FHooks.Warn("Monitor " + std::to_string(pId) + " is not there: aiming at the primary monitor" +
                    place + " until it is.");
    else if (!missing && FHooks.Log)
        FHooks.Log("Gun " + std::to_string(kCursorGun) + " aims at " + MonitorName(pId) + place + ".");
    if (FHooks.PlaceWindow) FHooks.PlaceWindow(*monitor);
}

// The monitor's geometry, which every aim maps into. Caller holds VarsLock.
void TStartUp::AimAt(const TRect& pMonitor) {
    FCore.Vars.MonitorLeft = pMonitor.Left;
    FCore.Vars.MonitorTop = pMonitor.Top;
    FCore.Vars.MonitorWidth = pMonitor.Width();
    FCore.Vars.MonitorHeight = pMonitor.Height();
}

// A gun after the cursor's needs its joystick for its aim where the desktop has a single pointer;
// with the switch on, every configured joystick is opened.
bool TStartUp::JoystickWanted(const TConfiguration& pConfig, int pGun) {
    return pConfig.GunConfig[pGun].VJOY_ID >= 0 &&
           (pConfig.UseVJoyButtons || (pGun != kCursorGun && pGun <= pConfig.Guns));
}

// The joysticks pConfig wants that are not open are opened; returns the guns whose joystick is
// open. A device that cannot be opened leaves its gun's buttons on the keyboard keys, and the user
// learns which device it was and why. Not under VarsLock: making a device takes a while (a uinput
// device, the driver's acquire), and every connection's aim waits on that lock.
std::array<bool, kMaxGuns + 1> TStartUp::OpenJoysticks(const TConfiguration& pConfig,
                                                       std::vector<std::string>& pRefused) {
    std::array<bool, kMaxGuns + 1> open{};
    for (int g = 1; g <= kMaxGuns; ++g) {
        const auto id = static_cast<uint32_t>(pConfig.GunConfig[g].VJOY_ID);
        if (!FJoysticksAvailable || !JoystickWanted(pConfig, g) || FJoysticks[g]) {
            open[g] = FJoysticks[g] != nullptr;
            continue;
        }
        FJoysticks[g] = std::make_unique<TmyJoyInterface>(FCore.Joysticks(), id);
        open[g] = FJoysticks[g]->Acquired();
        if (open[g]) continue;
        pRefused.push_back("Could not open virtual joystick " + std::to_string(id) + " for controller " +
                           std::to_string(g) + ": " + FCore.Joysticks().AcquireFailure(id) + ".");
        FJoysticks[g].reset();
    }
    return open;
}

void TStartUp::UseProfile(const TProfile* pProfile, const std::string& pRule) {
    ApplyConfiguration(pProfile,
                       pProfile ? "Profile " + pProfile->Name + " (" + pRule + ")" : "Profile none");
}

// In two steps under VarsLock, with the devices made and freed between them: what is held goes
// up and the new configuration applies whole in the first, while the joysticks it no longer wants
// are still open; the joysticks it wants are there in the second. A gun whose joystick changes
// has none between the two.
void TStartUp::ApplyConfiguration(const TProfile* pProfile, const std::string& pLogLine) {
    std::lock_guard switching(FSwitchLock);
    std::vector<std::unique_ptr<TmyJoyInterface>> freed;
    TConfiguration next;
    std::array<std::string, kMaxGuns + 1> replies;
    TMonitorsNamed named;
    {
        std::lock_guard guard(FCore.VarsLock());
        named = MonitorsNamed(FCore.Vars);
        // Nothing held under the old settings outlives them.
        FCore.ReleaseAllHeldButtons();
        replies = FCore.ConfigReplies();
        const TMouseMode mode = FCore.Vars.MouseMode;
        next = pProfile ? ProfileConfiguration(FBase, *pProfile) : FBase;
        ApplyMeasuredSize(next, FMeasured);
        for (int g = 1; g <= kMaxGuns; ++g) {
            const bool keep = FJoysticks[g] && FJoysticksAvailable && JoystickWanted(next, g) &&
                              FJoysticks[g]->JoyId() == static_cast<uint32_t>(next.GunConfig[g].VJOY_ID);
            if (FJoysticks[g] && !keep) freed.push_back(std::move(FJoysticks[g]));
            next.GunConfig[g].JoyPresent = keep;
        }
        static_cast<TConfiguration&>(FCore.Vars) = next;
        FCore.Vars.ActiveProfile = pProfile ? pProfile->Name : "";
        // The aim restarts its smoothing.
        for (TGunState& gun : FCore.Vars.GunState)
            gun.Filter.Reset();
        if (FCore.Vars.MouseMode != mode) FCore.RestartRelativeMotion();
    }
    freed.clear();
    // The game on the TV, the desktop at the desk: a profile may name the monitors.
    if (MonitorsNamed(next) != named) ChooseMonitor();
    std::vector<std::string> refused;
    const auto opened = OpenJoysticks(next, refused);
    std::lock_guard guard(FCore.VarsLock());
    for (int g = 1; g <= kMaxGuns; ++g)
        FCore.Vars.GunConfig[g].JoyPresent = opened[g];
    if (!pLogLine.empty()) FCore.AddLogLine(pLogLine);
    for (const std::string& r : refused)
        FCore.AddLogLine(r);
    // The headsets learn of new sizes or rates at once, the headset pages of their guns too.
    FCore.ResendConfigReplies(replies);
    if (FServer) FServer->TellHeadsets();
    // The crosshair may have come or gone with the profile.
    FCore.RequestAimChanged();
    FCore.RequestOverlayUpdate();
}

void TStartUp::ReloadSettings() {
    const auto tell = [this](const std::string& pLine) {
        if (FHooks.Log) FHooks.Log(pLine);
    };
    const auto warn = [this](const std::string& pLine) {
        if (FHooks.Warn) FHooks.Warn(pLine);
    };
    const auto refuse = [&](const std::string& pWhy) {
        warn("The settings were not reloaded, the running ones stay: " + pWhy);
    };
    if (!FIni) return refuse("the program has not started with settings yet.");
    TIniFile::TReadError problem;
    std::optional<TIniFile> ini = TIniFile::Read(FSettingsFile, problem);
    if (!ini) return refuse(problem.Missing ? FSettingsFile + " is not there." : problem.Text);
    // Checked whole, as a start would check it.
    {
        TConfiguration config;
        TAppSettings app;
        const TSettingsRead check = ReadSettings(*ini, FSettingsFile, config, app);
        std::string errors;
        for (const std::string& e : check.Notes.Errors)
            errors += (errors.empty() ? "" : " ") + e;
        if (!errors.empty()) return refuse(errors);
    }
    // Then read with the running values of the keys that cannot change now.
    const std::vector<TFixedChange> fixed = FixedKeysChanged(*FIni, *ini);
    for (const TFixedChange& f : fixed)
        ini->Set(f.Section, f.Key, f.Running);
    TConfiguration base;
    TAppSettings app;
    TSettingsRead read = ReadSettings(std::move(*ini), FSettingsFile, base, app);
    ApplyMeasuredSize(base, FMeasured);
    if (!FForcedProfile.empty() && !ProfileNamed(read.Profiles, FForcedProfile))
        return refuse("--profile " + FForcedProfile + ": " + FSettingsFile + " has no [PROFILE " +
                      FForcedProfile + "] now.");
    tell("Settings reloaded from " + FSettingsFile);
    for (const std::string& w : read.Notes.Warnings)
        warn(w);
    for (const std::string& n : read.Notes.Notes)
        tell(n);
    for (const TFixedChange& f : fixed)
        warn(f.Key + " in [" + f.Section + "] cannot change while the program runs: restart to apply " +
             f.Key + ".");
    std::vector<std::string> warnings;
    {
        std::lock_guard guard(FCore.VarsLock());
        FBase = base;
        FIni = std::move(read.Ini);
        FCore.Vars.ProfilesInUse = !read.Profiles.empty();
        const std::vector<TConfiguration> configs = EveryConfiguration(base, read.Profiles, FMeasured);
        for (const TConfiguration& c : configs)
            if (c.Guns > FMade.Guns) {
                warnings.push_back("Guns=" + std::to_string(c.Guns) + " needs pointers for " +
                                   std::to_string(c.Guns) + " guns, and they were made for " +
                                   std::to_string(FMade.Guns) + " at the start: restart to apply Guns.");
                break;
            }
        NameSharedMouseButtons(FCore, configs, warnings);
    }
    for (const std::string& w : warnings)
        warn(w);
    // FProfiles is this thread's alone: the forced profile's pointer stays good.
    FProfiles = std::move(read.Profiles);
    if (!FForcedProfile.empty()) {
        UseProfile(ProfileNamed(FProfiles, FForcedProfile), "--profile");
    } else if (FChooser) {
        FChooser->Replace(FProfiles);
    } else {
        ApplyConfiguration(nullptr, "");
        // The first profiles of the file: the watchers start, the emulator's link anew under them.
        if (!FProfiles.empty()) {
            FForeground.reset();
            FMame.reset();
            WatchWhatRuns();
        }
    }
}

void TStartUp::WatchWhatRuns() {
    FChooser = std::make_unique<TProfileChooser>(
        FProfiles, [this](const TProfile* p, const std::string& r) { UseProfile(p, r); });
    // The emulator's link first: a window that comes up may be the emulator's, and the watch
    // tells the link to try at once.
    if (!FApp.MameOutputs.empty()) WatchEmulator();
    const bool byProgram = std::any_of(FProfiles.begin(), FProfiles.end(), [](const TProfile& p) {
        return std::any_of(p.Match.begin(), p.Match.end(),
                           [](const TMatchRule& r) { return r.Kind != TMatchRule::TKind::Mame; });
    });
    if (!byProgram && !FMame) return;
    // A limit of this desktop's is told where the player looks, not in the log alone.
    const auto says = [this](const std::string& pLine, TSaid pKind) {
        if (pKind == TSaid::Limit) {
            if (FHooks.Log) FHooks.Log(pLine);
            if (FHooks.Limit) FHooks.Limit(pLine);
            return;
        }
        std::lock_guard guard(FCore.VarsLock());
        FCore.AddLogLine(pLine);
    };
    FForeground = WatchForeground(
        FSession,
        [this, byProgram](const TForegroundWindow& pWindow) {
            if (FMame) FMame->TryNow();
            if (byProgram) FChooser->Foreground(pWindow.Program, pWindow.App);
        },
        says);
    if (!FForeground && byProgram)
        says("The program in the foreground cannot be known under this Wayland compositor without XWayland: "
             "profiles follow the emulator's game only",
             TSaid::Limit);
}

void TStartUp::WatchEmulator() {
    FMame = std::make_unique<net::TMameOutputs>(
        *net::ParseHostPort(FApp.MameOutputs),
        net::TMameOutputs::THandlers{[this](const std::string& pGame) {
                                         FRumble.Reset();
                                         if (FChooser) FChooser->MameGame(pGame);
                                     },
                                     [this](const std::string& pLine) {
                                         std::lock_guard guard(FCore.VarsLock());
                                         FCore.AddLogLine(pLine);
                                     },
                                     // A gun's recoil on its controller, where a profile names it.
                                     [this](const std::string& pName, const std::string& pValue) {
                                         std::lock_guard guard(FCore.VarsLock());
                                         if (!FServer) return;
                                         for (const int gun : FRumble.Changed(FCore.Vars, pName, pValue))
                                             FServer->Pulse(gun, TRumble::kStrength, TRumble::kPulseMs);
                                     }});
}

bool TStartUp::AllowHeadset(uint64_t pId) {
    return FServer && FServer->Allow(pId);
}

bool TStartUp::DenyHeadset(uint64_t pId) {
    return FServer && FServer->Deny(pId);
}

void TStartUp::ForgetHeadsets() {
    if (FServer) FServer->ForgetAll();
}

size_t TStartUp::AllowedHeadsets() const {
    return FServer ? FServer->AllowedHeadsets().size() : 0;
}

void TStartUp::StopTakingMessages() {
    if (FServer) FServer->StopMessages();
}

void TStartUp::FreeDevices() {
    // Nothing switches the settings under the shutdown.
    FMonitorWatch.reset();
    FForeground.reset();
    FMame.reset();
    FChooser.reset();
    StopTakingMessages();
    {
        // Held buttons go up while the joysticks that hold them are still open.
        std::lock_guard guard(FCore.VarsLock());
        FCore.ReleaseAllHeldButtons();
        for (TGunConfig& gun : FCore.Vars.GunConfig)
            gun.JoyPresent = false;
    }
    for (auto& joystick : FJoysticks)
        joystick.reset();
    FServer.reset();
}

} // namespace vx
