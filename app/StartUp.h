// Start-up and shutdown shared by the overlay program and the headless one: reading the settings,
// opening the joysticks and the aim server, choosing the monitor and the absolute-mouse scale,
// and freeing it all again in order.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DesktopSession.h"
#include "Foreground.h"
#include "IniFile.h"
#include "InputBackends.h"
#include "MameOutputs.h"
#include "MonitorWatch.h"
#include "Monitors.h"
#include "ProfileChooser.h"
#include "Profiles.h"
#include "Rumble.h"
#include "Settings.h"
#include "VexlaronCore.h"
#include "VexlaronWebSocketServer.h"
#include "vJoyInterfaceUnit.h"

namespace vx {

// The program's directory, ending in a path separator, in UTF-8 on every system: on Windows a
// folder name outside the ANSI code page ("José" on a Japanese system) must survive.
std::string ProgramDirectory(const char* pArgv0);
// A path from such UTF-8 text, for the file functions, and back.
std::filesystem::path PathFromUtf8(const std::string& pUtf8);
std::string Utf8FromPath(const std::filesystem::path& pPath);

// The monitor chosen for pId (its place in the enumeration, or -1 for the primary), if any.
std::optional<TMonitorInfo> FindMonitor(const std::vector<TMonitorInfo>& pMonitors, int pId);

struct TMetres {
    double Width, Height;
};
// The size a monitor reports, for ScreenWidthCM=auto and ScreenHeightCM=auto: nothing where it
// reports none, or one that cannot be its picture's (projectors and some TVs report 0, or 16 by
// 9 cm for their shape): under 10 cm, or a shape more than a tenth away from its pixels'.
std::optional<TMetres> MeasuredSize(const TMonitorInfo& pMonitor);

class TStartUp {
public:
    // What a front end adds to the steps: each may be left empty.
    struct THooks {
        std::function<void(const TMonitorInfo&)> PlaceWindow; // after the monitor is chosen
        std::function<void()> LoadPictures;                   // may throw with the cause, which is told
        std::function<void(const std::string&)> Log;          // start-up notes for the debug log
        std::function<void(const std::string&)> Warn; // for the log, marked as a warning; start-up goes on
        std::function<void(const std::string&)> Announce; // for the player: where to point the headset
        // And just the addresses, to show; again from another thread when they change.
        std::function<void(const TConnectAddresses&)> Addresses;
        // The headsets waiting to be allowed to play, whenever they change (from a connection's
        // thread, under VarsLock: post, and do not wait).
        std::function<void(const std::vector<TAskingHeadset>&)> Asking;
        // What this desktop keeps the program from doing (profiles that follow X programs only),
        // once Log has told it: for where the player looks (the tray's tip).
        std::function<void(const std::string&)> Limit;
    };

    // DisplayID, then each gun's DisplayID_<gun>.
    using TMonitorsNamed = std::array<std::optional<int>, kMaxGuns + 1>;

    enum class TResult {
        Started,
        NoSettingsFile,
        SettingsError, // the file cannot be read, or holds a value that cannot mean anything
    };

    // The start-up of pCore, whose ports pPorts are: the chosen backend is installed there. Both
    // outlive it.
    // For the desktop pSession, whose monitors pMonitors lists as the platform sees them now.
    TStartUp(TVexlaronCore& pCore, TInputPorts& pPorts, TDesktopSession pSession, TMonitorSource pMonitors,
             THooks pHooks)
        : FCore(pCore), FPorts(pPorts), FMonitors(std::move(pMonitors)), FSession(std::move(pSession)),
          FHooks(std::move(pHooks)) {}
    ~TStartUp() { FreeDevices(); }

    // A front end made after the program (the overlay) adds its steps before the start, and takes
    // them away after the shutdown (FreeDevices): nothing calls them in between but start-up's
    // steps and what it made.
    void Hook(THooks pHooks) { FHooks = std::move(pHooks); }
    TVexlaronCore& Core() { return FCore; }
    // The desktop the program runs in, as it was at the start: the seams' backends are its.
    const TDesktopSession& Session() const { return FSession; }

    // Errors (a port in use, a missing picture, a backend that cannot start) leave as exceptions
    // carrying the real cause; the steps after the failing one do not run.
    // pSettingsFile "" reads Ostrivalen.ini in pAppPath.
    TResult LoadSettings(const std::string& pAppPath, const std::string& pSettingsFile = {});
    // The missing-file error, naming the file that was looked for.
    std::string MissingSettingsText() const;
    // Why the settings stopped the start-up (SettingsError), one reason a line.
    const std::string& SettingsErrorText() const { return FSettingsError; }
    // Shutdown: stops taking messages (StopTakingMessages), releases what clients hold, frees the
    // joysticks in the order of their guns, then the aim server (which closes the connections and
    // waits for them to end). Nothing but those releases is injected once it begins.
    void FreeDevices();
    void StopTakingMessages();

    // The player's answers about who may play (Approval=ask); false where nothing waits as pId.
    bool AllowHeadset(uint64_t pId);
    bool DenyHeadset(uint64_t pId);
    void ForgetHeadsets();
    size_t AllowedHeadsets() const;

    const TAppSettings& App() const { return FApp; }

    // --profile NAME, before LoadSettings: that profile applies for the whole run.
    void ForceProfile(std::string pName) { FForcedProfile = std::move(pName); }
    // Switches to pProfile (nothing: the base settings): releases what every client holds, applies
    // its configuration, opens and frees the joysticks it wants, sends the configuration reply
    // again if its values changed, and logs "Profile <name> (<rule>)" or "Profile none".
    void UseProfile(const TProfile* pProfile, const std::string& pRule);
    // Reads the settings file again. Every key a profile may set, and the profiles, apply at once
    // (what clients hold is released first, as at a profile switch); a changed key that cannot
    // change while the program runs keeps its running value and is named ("restart to apply
    // ServerPort"); a file that no longer reads, or holds an error, changes nothing and is told.
    // On the thread that started the program.
    void ReloadSettings();
    // The monitors changed: the one to aim at is chosen again, the aim goes there, and the log
    // says so. From any thread; the window is placed (PlaceWindow) from the caller's.
    void MonitorsChanged();
    // Hears of the monitors' changes by itself, where nothing else tells the program of them (the
    // headless program).
    void WatchMonitors();

private:
    void MeasureMonitor();
    void SelectMonitor(int pId);
    std::vector<std::string> AimGuns(const std::vector<TMonitorInfo>& pMonitors);
    void AimAt(const TRect& pMonitor);
    void SetAbsoluteScale(const std::vector<TMonitorInfo>& pMonitors);
    void ChooseMonitor();
    static bool JoystickWanted(const TConfiguration& pConfig, int pGun);
    std::array<bool, kMaxGuns + 1> OpenJoysticks(const TConfiguration& pConfig,
                                                 std::vector<std::string>& pRefused);
    // The base settings, or pProfile's over them, become the running ones; pLogLine ("" for
    // none) goes to the log. Caller does not hold VarsLock.
    void ApplyConfiguration(const TProfile* pProfile, const std::string& pLogLine);
    // The watchers that choose the profile: the foreground program, the emulator's game.
    void WatchWhatRuns();
    void WatchEmulator();

    TVexlaronCore& FCore;
    TInputPorts& FPorts;
    const TMonitorSource FMonitors;
    const TDesktopSession FSession;
    THooks FHooks;
    TAppSettings FApp;
    std::optional<TMetres> FMeasured; // what the chosen monitor reports of its size
    std::string FSettingsFile;
    std::string FSettingsError;
    std::array<std::unique_ptr<TmyJoyInterface>, kMaxGuns + 1> FJoysticks; // [1..kMaxGuns], by gun
    bool FJoysticksAvailable = true;
    std::mutex FSwitchLock;       // one switch of the settings at a time: the chooser's, a reload's
    TConfiguration FBase;         // the settings without a profile
    std::optional<TIniFile> FIni; // the file as it runs: a reload keeps its fixed keys
    TBackendWanted FMade;         // what the devices were made for at the start
    std::vector<TProfile> FProfiles;
    std::string FForcedProfile;
    std::unique_ptr<TProfileChooser> FChooser;
    std::unique_ptr<TForegroundWatch> FForeground;
    std::unique_ptr<net::TMameOutputs> FMame;
    TRumble FRumble; // the MAME link's thread only
    std::unique_ptr<TWebSocket> FServer;
    bool FMonitorMissing = false;                        // the monitor DisplayID names is not there
    std::array<bool, kMaxGuns + 1> FGunMonitorMissing{}; // the one DisplayID_<gun> names is not
    std::unique_ptr<TMonitorWatch> FMonitorWatch;
};

} // namespace vx
